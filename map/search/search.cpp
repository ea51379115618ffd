// SPDX-License-Identifier: ISC
//
// search.cpp - the block loop of a search.

#include "search/search.hpp"

#include <algorithm>
#include <cstring>

namespace dirwarp::tool::search {

namespace {

constexpr size_t block_size = size_t{1} << 20;

} // namespace

std::string_view name_at(std::string_view text, size_t key)
{
    size_t end = std::min(key, longest_name);
    const size_t most = std::min(text.size(), longest_name);
    while (end < most && (text[end] == '/' ||
                          name_byte(static_cast<unsigned char>(text[end]))))
        ++end;
    return text.substr(0, end);
}

bool search(Source &source, const Occurrences &keys, Sink &sink,
            std::vector<char> &buffer)
{
    // The block holds what is read and, carried over from the one before,
    // the bytes where a key may still begin, or the name a hit begins:
    // never more than the longest key or name.
    const size_t longest = keys.longest();
    buffer.resize(block_size + std::max(longest, longest_name) + 1);
    size_t held = 0;
    Lead before = Lead::open; // the lead at the block's start
    while (!sink.stopped()) {
        const ssize_t n =
            source.read(buffer.data() + held, buffer.size() - held);
        if (n < 0) {
            sink.plain({buffer.data(), held});
            return false;
        }
        sink.read({buffer.data() + held, static_cast<size_t>(n)});
        held += static_cast<size_t>(n);
        const bool at_end = n == 0;
        const std::string_view text(buffer.data(), held);
        // A key beginning past limit might not end in this block.
        const size_t limit =
            at_end ? held : (held > longest ? held - longest : 0);
        size_t from = 0;
        bool deferred = false;
        while (auto hit = keys.find(text, from, limit, before, at_end)) {
            const std::string_view name =
                name_at(text.substr(hit->at), hit->length);
            sink.plain(text.substr(from, hit->at - from));
            from = hit->at;
            // A name reaching the end of the block may go on in the next:
            // the hit is taken up again then.
            if (!at_end && hit->at + name.size() == held &&
                name.size() < longest_name) {
                deferred = true;
                break;
            }
            sink.name(name);
            sink.found(text.substr(hit->at, hit->length), hit->element);
            from = hit->at + hit->length;
        }
        if (at_end) {
            sink.plain(text.substr(from));
            return true;
        }
        if (!deferred && from < limit) {
            sink.plain(text.substr(from, limit - from));
            from = limit;
        }
        if (from > 0) {
            before = lead_at(text, from, before);
            memmove(buffer.data(), buffer.data() + from, held - from);
            held -= from;
        }
    }
    return true; // the sink wants no more
}

int search(int fd, const Occurrences &keys, Sink &sink,
           std::vector<char> &buffer)
{
    FdSource source(fd);
    return search(source, keys, sink, buffer) ? 0 : source.error();
}

} // namespace dirwarp::tool::search
