// SPDX-License-Identifier: ISC
//
// output.cpp - the write loop and the block buffer of standard output.

#include "output.hpp"

#include "fatal.hpp"
#include "wait_ready.hpp"

#include <cerrno>

#include <poll.h>
#include <unistd.h>

bool write_all(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
        } else if (n == 0) {
            errno = EIO; // the descriptor took nothing and said no more
            return false;
        } else if (errno != EINTR &&
                   !((errno == EAGAIN || errno == EWOULDBLOCK) &&
                     wait_ready(fd, POLLOUT))) {
            return false;
        }
    }
    return true;
}

void Output::put(std::string_view text)
{
    buffer_ += text;
    if (buffer_.size() >= Output::block_size)
        flush();
}

void Output::flush()
{
    if (!write_all(STDOUT_FILENO, buffer_.data(), buffer_.size()))
        fatal("failed to write to stdout");
    buffer_.clear();
}
