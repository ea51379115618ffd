// SPDX-License-Identifier: ISC
//
// input.cpp - block reads and the record reader of standard input.

#include "common/input.hpp"

#include <cerrno>
#include <cstring>
#include <new>

#include <unistd.h>

namespace dirwarp::tool {

namespace {

constexpr size_t block_size = size_t{1} << 17;

} // namespace

Records::status Records::next(std::string_view *record)
{
    const char *base = data_.data();
    const auto *sep = static_cast<const char *>(
        scanned_ < end_ ? memchr(base + scanned_, separator_, end_ - scanned_)
                        : nullptr);
    if (sep == nullptr) {
        scanned_ = end_;
        if (begin_ < end_ && (at_eof_ || read_errno_ != 0)) {
            *record = {base + begin_, end_ - begin_};
            begin_ = scanned_ = end_;
            return RECORD;
        }
        if (read_errno_ != 0) {
            errno = read_errno_;
            return READ_ERROR;
        }
        return at_eof_ ? END : NEED_INPUT;
    }
    const auto at = static_cast<size_t>(sep - base);
    *record = {base + begin_, at - begin_};
    begin_ = scanned_ = at + 1;
    return RECORD;
}

void Records::fill(size_t most)
{
    make_room();
    const size_t room = data_.size() - slack - end_;
    const ssize_t n =
        read_some(STDIN_FILENO, data_.data() + end_, room < most ? room : most);
    if (n > 0)
        end_ += static_cast<size_t>(n);
    else if (n == 0)
        at_eof_ = true;
    else
        read_errno_ = errno;
}

// Moves the held part of a record to the front and makes room behind it;
// the buffer doubles once that part takes three quarters of it, so that a
// long record is not read a few bytes at a time.
void Records::make_room()
{
    if (begin_ > 0) {
        memmove(data_.data(), data_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        scanned_ -= begin_;
        begin_ = 0;
    }
    const size_t size = data_.empty() ? 0 : data_.size() - slack;
    if (size == 0)
        data_.resize(block_size + slack);
    else if (size - end_ <= size / 4)
        data_.resize(2 * size + slack);
}

int Records::hold(std::string_view bytes, size_t room)
{
    try {
        if (data_.size() < bytes.size() + room + slack)
            data_.resize(bytes.size() + room + slack);
    } catch (const std::bad_alloc &) {
        errno = ENOMEM;
        return 0;
    }
    if (!bytes.empty())
        memcpy(data_.data(), bytes.data(), bytes.size());
    begin_ = scanned_ = 0;
    end_ = bytes.size();
    return 1;
}

std::string_view Records::cut()
{
    const char *base = data_.data();
    const size_t records_end = dirwarp::prefix_map_detail::whole_lines_end(
        base, begin_, end_, separator_);
    const std::string_view rest(base + records_end, end_ - records_end);
    end_ = records_end;
    if (scanned_ > end_)
        scanned_ = end_;
    return rest;
}

} // namespace dirwarp::tool
