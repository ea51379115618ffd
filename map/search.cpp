// SPDX-License-Identifier: ISC
//
// search.cpp - the block loop of a search.

#include "search.hpp"

#include "input.hpp"

#include <cerrno>
#include <cstring>

namespace {

constexpr size_t block_size = size_t{1} << 20;

} // namespace

int search(int fd, const Occurrences &keys, Sink &sink,
           std::vector<char> &buffer)
{
    // The block holds what is read and, carried over from the one before,
    // the bytes where a key may still begin: never more than the longest
    // key.
    const size_t longest = keys.longest();
    buffer.resize(block_size + longest + 1);
    size_t held = 0;
    int before = -1; // the byte in front of the block, -1 at the start
    while (!sink.stopped()) {
        const ssize_t n =
            read_some(fd, buffer.data() + held, buffer.size() - held);
        if (n < 0) {
            const int err = errno;
            sink.plain({buffer.data(), held});
            return err;
        }
        sink.read({buffer.data() + held, static_cast<size_t>(n)});
        held += static_cast<size_t>(n);
        const bool at_end = n == 0;
        const std::string_view text(buffer.data(), held);
        // A key beginning past limit might not end in this block.
        const size_t limit =
            at_end ? held : (held > longest ? held - longest : 0);
        size_t from = 0;
        while (auto hit = keys.find(text, from, limit, before, at_end)) {
            sink.plain(text.substr(from, hit->at - from));
            sink.found(text.substr(hit->at, hit->length), hit->element);
            from = hit->at + hit->length;
        }
        if (at_end) {
            sink.plain(text.substr(from));
            return 0;
        }
        if (from < limit) {
            sink.plain(text.substr(from, limit - from));
            from = limit;
        }
        if (from > 0) {
            before = static_cast<unsigned char>(text[from - 1]);
            memmove(buffer.data(), buffer.data() + from, held - from);
            held -= from;
        }
    }
    return 0;
}
