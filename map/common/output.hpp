// SPDX-License-Identifier: ISC
//
// output.hpp - standard output of dirwarp-map, gathered and written in
// large blocks by the stream engine's buffer.

#ifndef DIRWARP_TOOL_OUTPUT_HPP
#define DIRWARP_TOOL_OUTPUT_HPP

#include <dirwarp/block_io.hpp>

#include <cstddef>
#include <string_view>

namespace dirwarp::tool {

// Writes all of [data, data + size) to fd: the tools' write loop, which
// returns 0 with errno set on failure.
using dirwarp::stream::write_all;

// Standard output in large blocks; the first failure to write, or to get
// storage, ends the run (fatal()) with the error report and the verb's
// status for a run that could not go on, so no verb has to check.
class Output {
  public:
    Output() = default;
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;

    void put(std::string_view text) { check(buffer_.put_text(text)); }
    // Puts a name given in pieces and the byte that ends it: the one call a
    // name of a stream costs, so it is made here, in line.
    void put(std::string_view head, std::string_view sep, std::string_view tail,
             char end)
    {
        check(buffer_.put_record(head, sep, tail, end));
    }
    // Writes out what is held: before a verb waits for input, and at the
    // end.
    void flush();

    // The blocks themselves, for a writer thread beside a long stream to
    // take them (block_writer.hpp); it gives them back before the verb
    // writes again.
    stream::out_buffer &blocks() { return buffer_; }

  private:
    stream::out_buffer buffer_;

    static void check(stream::failure f)
    {
        if (f != stream::failure::none)
            fail(f);
    }
    [[noreturn]] static void fail(stream::failure f);
};

} // namespace dirwarp::tool

#endif
