// SPDX-License-Identifier: ISC
//
// first_line.cpp - the read loop for standard input.

#include "first_line.hpp"

#include "fatal.hpp"
#include "wait_ready.hpp"

#include <cerrno>

#include <poll.h>
#include <unistd.h>

// Reads standard input in blocks until a newline or the end of input and returns the bytes before
// it. What a block holds beyond the newline is dropped, so a second call may not continue at the
// next line.
std::string first_line()
{
    std::string line;
    char block[4096];
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, block, sizeof block);
        if (n > 0) {
            const std::string_view got(block, static_cast<size_t>(n));
            const size_t newline = got.find('\n');
            // Without a newline, npos takes the whole block.
            line.append(got.substr(0, newline));
            if (newline != std::string_view::npos)
                return line;
        } else if (n == 0) {
            return line;
        } else if (errno != EINTR &&
                   !((errno == EAGAIN || errno == EWOULDBLOCK) &&
                     wait_ready(STDIN_FILENO, POLLIN))) {
            fatal("failed to read from stdin");
        }
    }
}
