// SPDX-License-Identifier: ISC
//
// source.cpp - the sources of bytes that scan and rewrite search.

#include "search/source.hpp"

#include "common/input.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace dirwarp::tool::search {

std::string error_text(int err)
{
    // strerror may share one buffer among threads; these texts are fixed.
    const char *text = strerrordesc_np(err);
    return text != nullptr ? text : "error " + std::to_string(err);
}

ssize_t FdSource::read(char *data, size_t size)
{
    const ssize_t n = read_some(fd_, data, size);
    if (n < 0)
        errno_ = errno;
    return n;
}

ssize_t MemorySource::read(char *data, size_t size)
{
    const size_t n = std::min(size, bytes_.size());
    if (n == 0)
        return 0; // an empty section may have no bytes at all to copy from
    memcpy(data, bytes_.data(), n);
    bytes_.remove_prefix(n);
    return static_cast<ssize_t>(n);
}

Peeked::Peeked(Source &inner, size_t size) : inner_(inner)
{
    head_.resize(size);
    size_t got = 0;
    while (got < size) {
        const ssize_t n = inner_.read(head_.data() + got, size - got);
        if (n <= 0) {
            failed_ = n < 0;
            break;
        }
        got += static_cast<size_t>(n);
    }
    head_.resize(got);
}

ssize_t Peeked::read(char *data, size_t size)
{
    if (given_ < head_.size()) {
        const size_t n = std::min(size, head_.size() - given_);
        memcpy(data, head_.data() + given_, n);
        given_ += n;
        return static_cast<ssize_t>(n);
    }
    if (failed_)
        return -1;
    return inner_.read(data, size);
}

} // namespace dirwarp::tool::search
