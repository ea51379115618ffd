// SPDX-License-Identifier: ISC
//
// strings_stream.cpp - apply's strings rule on the stream of stdin mode:
// the same matching (the small map, or the index of a large one), the same
// block-at-a-time output, and the same copying through of a long record
// once its match is decided.  Only the records differ: they end at the
// separator chosen, and a NUL byte is a byte of the name like any other.

#include "apply/strings_stream.hpp"

#include "common/messages.hpp"

#include <dirwarp/block_writer.hpp>
#include <dirwarp/line_stream.hpp>
#include <dirwarp/map_format.hpp>

#include <cerrno>
#include <cstddef>
#include <vector>

namespace dirwarp::tool::apply {

namespace {

// Ends the run for a failure to write or to get storage, the answers that
// can still be written out first.
[[noreturn]] void fail(stream::failure f, stream::out_buffer &out)
{
    if (f == stream::failure::write)
        output_failed();
    (void)out.flush_all();
    errno = ENOMEM;
    fatal("failed to allocate memory");
}

} // namespace

bool apply_strings_stream(const dirwarp::map &map, char separator)
{
    // The rightmost element first, so that of equal source prefixes the
    // rightmost wins.
    std::vector<stream::rule> rules;
    rules.reserve(map.size());
    for (size_t i = map.size(); i >= 1; --i) {
        const dirwarp::pair p = map.at(i);
        rules.push_back({dirwarp::prefix_key(p.source), p.replacement});
    }
    stream::stream_map names;
    stream::line_stream lines;
    stream::line_reader in;
    stream::out_buffer out;
    // Ends before the buffer it writes from.
    stream::block_writer writer;
    in.sep = separator;
    if (names.build(rules) == 0 || lines.prepare(separator, false) == 0 ||
        out.reserve(stream::out_block) == 0)
        fail(stream::failure::no_memory, out);
    const bool input_waits = stream::reads_may_wait(STDIN_FILENO);
    const auto check = [&out](stream::failure f) {
        if (f != stream::failure::none)
            fail(f, out);
    };
    // The stream starts on input held.
    check(in.fill());
    bool writer_asked = false;
    for (;;) {
        // As in dirwarp-strings: a long stream's blocks are written by a
        // thread beside the work.
        writer.start_for(out, in.end - in.begin, lines.inside_line(),
                         &writer_asked);
        check(lines.rewrite(names, in, out));
        if (in.end_last_line())
            continue;
        if (in.at_eof || in.read_errno != 0)
            break;
        if (input_waits && out.flush() == 0)
            fail(stream::failure::write, out);
        check(in.fill());
    }
    check(lines.end_input(out));
    if (out.flush_all() == 0)
        fail(stream::failure::write, out);
    if (in.read_errno == 0)
        return true;
    errno = in.read_errno;
    return false;
}

} // namespace dirwarp::tool::apply
