// SPDX-License-Identifier: ISC
//
// spool.cpp - the memory written to the file when it grows past its bound,
// and read back in blocks of that size.

#include "rewrite/spool.hpp"

#include "common/files/retried.hpp"
#include "common/files/unnamed_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace dirwarp::tool::rewrite {

namespace {

// A file for reading and writing that has no name: unnamed where the file
// system allows, else made under a fresh name and unlinked at once.  The
// descriptor, or -1 with errno set.
int nameless_file()
{
    const int fd = unnamed_temp_file();
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    const char *dir = getenv("TMPDIR");
    std::string name = (dir != nullptr && *dir != '\0' ? dir : "/tmp");
    name += "/.dirwarp-map-XXXXXX";
    const int named = retried([&] { return mkostemp(name.data(), O_CLOEXEC); });
    if (named >= 0)
        unlink(name.c_str());
    return named;
}

// All of [data, data + size) read from fd at offset; 0 or the errno (EIO
// for a file that ends early, which only another writer could make).
int read_all_at(int fd, char *data, size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t n = pread(fd, data, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        data += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
    return 0;
}

} // namespace

Spool::~Spool()
{
    if (fd_ >= 0)
        close(fd_);
}

Spool::Spool(Spool &&other) noexcept
    : held_(other.held_), memory_(std::move(other.memory_)), fd_(other.fd_),
      in_file_(other.in_file_), size_(other.size_), err_(other.err_)
{
    other.fd_ = -1;
    other.memory_.clear();
    other.in_file_ = other.size_ = 0;
    other.err_ = 0;
}

Spool &Spool::operator=(Spool &&other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            close(fd_);
        held_ = other.held_;
        memory_ = std::move(other.memory_);
        fd_ = other.fd_;
        in_file_ = other.in_file_;
        size_ = other.size_;
        err_ = other.err_;
        other.fd_ = -1;
        other.memory_.clear();
        other.in_file_ = other.size_ = 0;
        other.err_ = 0;
    }
    return *this;
}

void Spool::append(std::string_view bytes)
{
    if (err_ != 0)
        return;
    memory_.append(bytes);
    size_ += bytes.size();
    if (memory_.size() > held_)
        spill();
}

// What memory holds, written at the end of the file.
void Spool::spill()
{
    if (fd_ < 0 && (fd_ = nameless_file()) < 0) {
        err_ = errno;
        return;
    }
    if (write_all(fd_, memory_.data(), memory_.size()) == 0) {
        err_ = errno;
        return;
    }
    in_file_ += memory_.size();
    memory_.clear();
}

// put called on every byte held, in order, in blocks of at most held_;
// the spool is then empty, its file emptied for the next use.
template <typename Put> void Spool::drain(Put &&put)
{
    if (in_file_ > 0 && err_ == 0) {
        std::string block;
        for (size_t at = 0; at < in_file_ && err_ == 0; at += block.size()) {
            block.resize(std::min(held_, in_file_ - at));
            err_ = read_all_at(fd_, block.data(), block.size(),
                               static_cast<off_t>(at));
            if (err_ == 0)
                put(std::string_view(block));
        }
        if (err_ == 0 &&
            (ftruncate(fd_, 0) != 0 || lseek(fd_, 0, SEEK_SET) != 0))
            err_ = errno;
    }
    if (err_ == 0)
        put(std::string_view(memory_));
    memory_.clear();
    in_file_ = 0;
    size_ = 0;
}

void Spool::move_to(Spool &to)
{
    drain([&](std::string_view bytes) { to.append(bytes); });
    if (err_ != 0 && to.err_ == 0)
        to.err_ = err_;
}

void Spool::move_to(Output &out)
{
    drain([&](std::string_view bytes) { out.put(bytes); });
}

size_t Spool::move_lines_to(Spool &to, char mark)
{
    size_t lines = 0;
    bool line_begins = true;
    drain([&](std::string_view bytes) {
        while (!bytes.empty()) {
            if (line_begins) {
                to.append(std::string_view(&mark, 1));
                ++lines;
            }
            const size_t nl = bytes.find('\n');
            const size_t end =
                nl == std::string_view::npos ? bytes.size() : nl + 1;
            to.append(bytes.substr(0, end));
            bytes.remove_prefix(end);
            line_begins = nl != std::string_view::npos;
        }
    });
    if (!line_begins)
        to.append("\n\\ No newline at end of file\n");
    if (err_ != 0 && to.err_ == 0)
        to.err_ = err_;
    return lines;
}

} // namespace dirwarp::tool::rewrite
