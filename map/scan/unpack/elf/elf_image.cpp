// SPDX-License-Identifier: ISC
//
// elf_image.cpp - an ELF file read where it lies, or read into memory and
// moved to a spool file once it outgrows it.

#include "scan/unpack/elf/elf_image.hpp"

#include "common/files/unnamed_file.hpp"
#include "scan/examine/plain_bytes.hpp"

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace dirwarp::tool::unpack {

using examine::Examiner;
using examine::search_bytes;
using search::Chain;
using search::error_text;
using search::MemorySource;
using search::Source;

namespace {

// A member up to this size is held in memory for libelf; a larger one is
// written to the spool file in blocks of spool_block.
constexpr size_t in_memory = size_t{4} << 20;
constexpr size_t spool_block = size_t{256} << 10;

} // namespace

ElfImage::~ElfImage()
{
    if (spool_ >= 0)
        close(spool_);
}

bool ElfImage::take(Source &source, std::string &message)
{
    if (const int given = source.fd(); given >= 0) {
        struct stat st {};
        if (fstat(given, &st) == 0 && S_ISREG(st.st_mode)) {
            fd_ = given;
            size_ = static_cast<uint64_t>(st.st_size);
            return true;
        }
    }
    for (;;) {
        // Doubled while it may stay in memory; once spooled, a block.
        if (bytes_.size() - held_ < 65536 && spool_ < 0)
            bytes_.resize(std::min(std::max<size_t>(bytes_.size() * 2, 1 << 16),
                                   in_memory + 65536));
        const ssize_t n =
            source.read(bytes_.data() + held_, bytes_.size() - held_);
        if (n < 0) {
            message = source.message();
            return false;
        }
        if (n == 0)
            break;
        held_ += static_cast<size_t>(n);
        if ((held_ > in_memory || (spool_ >= 0 && held_ == bytes_.size())) &&
            !spool(message))
            return false;
        if (spool_ >= 0 && bytes_.size() > spool_block)
            std::vector<char>(spool_block).swap(bytes_);
    }
    if (spool_ >= 0)
        return spool(message);
    size_ = held_;
    return true;
}

ElfPtr ElfImage::open()
{
    // libelf opens nothing until told which version its caller speaks;
    // the first image to open tells it, once for every thread.
    static const bool known = elf_version(EV_CURRENT) != EV_NONE;
    if (!known)
        return {};
    if (fd_ >= 0)
        return ElfPtr(elf_begin(fd_, ELF_C_READ, nullptr));
    return ElfPtr(elf_memory(bytes_.data(), held_));
}

void ElfImage::search_whole(Examiner &e, const Chain &chain)
{
    if (fd_ < 0) {
        MemorySource in({bytes_.data(), held_});
        search_bytes(e, in, chain);
        return;
    }
    ImageRange in(*this, 0, size_);
    search_bytes(e, in, chain);
}

ssize_t ElfImage::read_at(uint64_t offset, char *data, size_t size) const
{
    if (offset >= size_)
        return 0;
    size = static_cast<size_t>(std::min<uint64_t>(size, size_ - offset));
    if (fd_ < 0) {
        std::copy_n(bytes_.data() + offset, size, data);
        return static_cast<ssize_t>(size);
    }
    for (;;) {
        const ssize_t n = pread(fd_, data, size, static_cast<off_t>(offset));
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

ssize_t ImageRange::read(char *data, size_t size)
{
    if (at_ >= end_)
        return 0;
    const ssize_t n =
        image_.read_at(at_, data, std::min<uint64_t>(size, end_ - at_));
    if (n < 0) {
        errno_ = errno;
        return -1;
    }
    if (n == 0) {
        errno_ = EIO; // the file shrank under the scan
        return -1;
    }
    at_ += static_cast<uint64_t>(n);
    return n;
}

std::string ImageRange::message() const
{
    return errno_ == EIO ? "file ended before its sections"
                         : error_text(errno_);
}

bool ElfImage::spool(std::string &message)
{
    if (spool_ < 0) {
        spool_ = unnamed_temp_file();
        if (spool_ < 0) {
            message = "failed to make a temporary file: " + error_text(errno);
            return false;
        }
        fd_ = spool_;
    }
    for (size_t done = 0; done < held_;) {
        const ssize_t n = pwrite(spool_, bytes_.data() + done, held_ - done,
                                 static_cast<off_t>(size_ + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            message = "failed to write a temporary file: " +
                      error_text(n < 0 ? errno : ENOSPC);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    size_ += held_;
    held_ = 0;
    return true;
}

} // namespace dirwarp::tool::unpack
