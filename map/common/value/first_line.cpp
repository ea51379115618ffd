// SPDX-License-Identifier: ISC
//
// first_line.cpp - the first line of standard input.

#include "common/value/first_line.hpp"

#include "common/input.hpp"
#include "common/messages.hpp"

#include <unistd.h>

namespace dirwarp::tool {

// Gathers standard input block by block until a newline or the end of input, and returns the bytes
// before it.
std::string first_line()
{
    std::string line;
    char block[4096];
    for (;;) {
        const ssize_t n = read_some(STDIN_FILENO, block, sizeof block);
        if (n < 0)
            fatal("failed to read from stdin");
        if (n == 0)
            return line;
        const std::string_view got(block, static_cast<size_t>(n));
        const size_t newline = got.find('\n');
        // Without a newline the count is npos, which takes the whole block; with one, the block's
        // remaining bytes are dropped.
        line.append(got.substr(0, newline));
        if (newline != std::string_view::npos)
            return line;
    }
}

} // namespace dirwarp::tool
