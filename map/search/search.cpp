// SPDX-License-Identifier: ISC
//
// search.cpp - the block loop of a search.

#include "search/search.hpp"

#include <algorithm>
#include <cstring>
#include <string>

namespace dirwarp::tool::search {

namespace {

constexpr size_t block_size = size_t{1} << 20;

} // namespace

std::string_view name_at(std::string_view text, size_t key)
{
    size_t end = std::min(key, longest_name);
    const size_t most = std::min(text.size(), longest_name);
    // A Windows path (its key holds a backslash or begins with a drive)
    // goes on through its backslashes.
    const std::string_view k = text.substr(0, end);
    const bool windows =
        k.find('\\') != std::string_view::npos ||
        (k.size() >= 2 && k[1] == ':' &&
         ((k[0] >= 'a' && k[0] <= 'z') || (k[0] >= 'A' && k[0] <= 'Z')));
    while (end < most && (text[end] == '/' || (windows && text[end] == '\\') ||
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
    buffer.resize(block_size + std::max(longest, 2 * longest_name) + 1);
    size_t held = 0;
    Lead before = Lead::open; // the lead at the block's start
    std::string behind;       // the two bytes before it
    while (!sink.stopped()) {
        ssize_t n = source.read(buffer.data() + held, buffer.size() - held);
        // The bytes held before a failed read are searched as the last:
        // a hit among them is not lost to the failure after it.
        const bool failed = n < 0;
        if (failed)
            n = 0;
        sink.read({buffer.data() + held, static_cast<size_t>(n)});
        held += static_cast<size_t>(n);
        const bool at_end = n == 0;
        const std::string_view text(buffer.data(), held);
        // A key beginning past limit might not end in this block.
        const size_t limit =
            at_end ? held : (held > longest ? held - longest : 0);
        size_t from = 0;
        bool deferred = false;
        std::string wide_name;
        while (auto hit =
                   keys.find(text, from, limit, before, at_end, behind)) {
            // A UTF-16LE name is handed on as UTF-8.
            size_t extent = 0;
            std::string_view name;
            if (hit->wide) {
                wide_name =
                    wide_name_at(text.substr(hit->at), hit->length, extent);
                name = wide_name;
            } else {
                name = name_at(text.substr(hit->at), hit->length);
                extent = name.size();
            }
            sink.plain(text.substr(from, hit->at - from));
            from = hit->at;
            // A name reaching the end of the block may go on in the next:
            // the hit is taken up again then.
            const size_t most = hit->wide ? 2 * longest_name : longest_name;
            if (!at_end && hit->at + extent + (hit->wide ? 1 : 0) >= held &&
                extent < most) {
                deferred = true;
                break;
            }
            sink.name(name);
            sink.found(text.substr(hit->at, hit->length), hit->element);
            from = hit->at + hit->length;
        }
        if (at_end) {
            sink.plain(text.substr(from));
            return !failed;
        }
        if (!deferred && from < limit) {
            sink.plain(text.substr(from, limit - from));
            from = limit;
        }
        if (from > 0) {
            before = lead_at(text, from, before);
            const size_t keep = std::min<size_t>(from, 2);
            behind.append(text.substr(from - keep, keep));
            if (behind.size() > 2)
                behind.erase(0, behind.size() - 2);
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
