// SPDX-License-Identifier: ISC
//
// strings_stream.cpp - apply's strings rule on the stream of stdin mode:
// the same matching (the small map, or the index of a large one), the same
// block-at-a-time output, and the same copying through of a long record
// once its match is decided.  Only the records differ: they end at the
// separator chosen, and a NUL byte is a byte of the name like any other.

#include "apply/strings_stream.hpp"

#include "common/messages.hpp"

#include <dirwarp/prefix_map.hpp>

#include <cerrno>
#include <cstddef>
#include <vector>

namespace dirwarp::tool::apply {

namespace {

namespace stream = dirwarp::prefix_map_detail;

// An empty view may come without storage; the stream copies from it.
const char *bytes_of(std::string_view side)
{
    return side.data() != nullptr ? side.data() : "";
}

// Ends the run for a failure to write or to get storage, the answers that
// can still be written out first.
[[noreturn]] void fail(stream::failure f, stream::out_buffer &out)
{
    if (f == stream::failure::write)
        fatal("failed to write to stdout");
    (void)out.flush();
    errno = ENOMEM;
    fatal("failed to allocate memory");
}

} // namespace

bool apply_strings_stream(const dirwarp::map &map, char separator)
{
    // The elements as a list of the strings tool, whose head is the
    // rightmost, so that of equal source prefixes the rightmost wins.
    std::vector<dirwarp::prefix_map> list(map.size());
    dirwarp::prefix_map *head = nullptr;
    for (size_t i = 0; i < list.size(); ++i) {
        const dirwarp::pair p = map.at(i + 1);
        list[i] =
            dirwarp::prefix_map{bytes_of(p.source), bytes_of(p.replacement),
                                p.source.size(), p.replacement.size(), head};
        head = &list[i];
    }
    stream::stream_map names;
    stream::line_stream lines;
    stream::line_reader in;
    stream::out_buffer out;
    in.sep = separator;
    if (names.build(head, stream::match_len) == 0 ||
        lines.prepare(separator, false) == 0)
        fail(stream::failure::no_memory, out);
    const auto check = [&out](stream::failure f) {
        if (f != stream::failure::none)
            fail(f, out);
    };
    // The stream starts on input held.
    check(in.fill());
    bool relay_asked = false;
    for (;;) {
        if (const unsigned threads =
                stream::line_work::threads_for(names, in, lines, &relay_asked);
            threads > 1) {
            check(stream::line_work::run(names, in, lines, out, separator,
                                         false, threads));
            break;
        }
        check(lines.rewrite(names, in, out));
        if (in.end_last_line())
            continue;
        if (in.at_eof || in.read_errno != 0)
            break;
        if (out.flush() == 0)
            fail(stream::failure::write, out);
        check(in.fill());
    }
    check(lines.end_input(out));
    if (out.flush() == 0)
        fail(stream::failure::write, out);
    if (in.read_errno == 0)
        return true;
    errno = in.read_errno;
    return false;
}

} // namespace dirwarp::tool::apply
