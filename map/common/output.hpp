// SPDX-License-Identifier: ISC
//
// output.hpp - standard output of dirwarp-map, gathered and written in
// large blocks.

#ifndef DIRWARP_TOOL_OUTPUT_HPP
#define DIRWARP_TOOL_OUTPUT_HPP

#include <dirwarp/block_io.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace dirwarp::tool {

// Writes all of [data, data + size) to fd: the tools' write loop, which
// returns 0 with errno set on failure.
using dirwarp::prefix_map_detail::write_all;

// Standard output in large blocks; the first failure to write ends the run
// with the error report and status 1, so no verb has to check.
class Output {
  public:
    Output() = default;
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;

    void put(std::string_view text);
    // Puts a name given in pieces and the byte that ends it: the one call a
    // name of a stream costs, so it is made here, in line.
    void put(std::string_view head, std::string_view sep, std::string_view tail,
             char end)
    {
        buffer_.append(head).append(sep).append(tail).push_back(end);
        if (buffer_.size() >= flush_at_)
            flush();
    }
    // Writes out what is held: before a verb waits for input, and at the
    // end.
    void flush();

    // When set, gate(arg) is called before anything is written: one of
    // several writers of a stream waits there for its turn.  It returns 0
    // when the stream has failed and nothing more may be written.
    void set_gate(int (*gate)(void *), void *arg)
    {
        gate_ = gate;
        gate_arg_ = arg;
    }

    // Output is written once this much is held.
    static constexpr size_t block_size = size_t{1} << 17;
    // Or once bytes are held, for a writer among several of a stream,
    // whose writes are fewer and larger (relay.hpp).
    void write_in_blocks_of(size_t bytes) { flush_at_ = bytes; }

  private:
    std::string buffer_;
    size_t flush_at_ = block_size;
    int (*gate_)(void *) = nullptr;
    void *gate_arg_ = nullptr;
};

} // namespace dirwarp::tool

#endif
