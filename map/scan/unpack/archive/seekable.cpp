// SPDX-License-Identifier: ISC
//
// seekable.cpp - an archive read at the offsets libarchive asks for.

#include "scan/unpack/archive/seekable.hpp"

#include "common/files/unnamed_file.hpp"
#include "common/output.hpp"
#include "scan/unpack/archive/archive_reader.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

namespace dirwarp::tool::unpack {

namespace {

// The unit in which hold copies a source and pull reads for libarchive: 65536 bytes.
constexpr size_t block_size = size_t{1} << 16;

// Whether fd is a regular file, and its size.
bool regular(int fd, uint64_t &size)
{
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // Written only on success, so a false return leaves the caller's size as it was; hold counts
    // its copy up from that untouched 0.
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

} // namespace

// Either way fd_ and size_ end up describing one seekable file, which the other methods read. In
// the first case fd_ is borrowed from source and must stay open as long as this reader is used.
bool SeekableReader::hold(search::Source &source, std::string &message)
{
    // A source with a descriptor reads that file from its start.
    if (regular(source.fd(), size_)) {
        fd_ = source.fd();
        return true;
    }
    copy_ = search::Held(unnamed_temp_file());
    if (copy_.fd() < 0) {
        message =
            "no temporary file to read it from: " + search::error_text(errno);
        return false;
    }
    block_.resize(block_size);
    for (;;) {
        const ssize_t n = source.read(block_.data(), block_.size());
        if (n < 0) {
            message = source.message();
            return false;
        }
        if (n == 0)
            break;
        if (write_all(copy_.fd(), block_.data(), static_cast<size_t>(n)) == 0) {
            message = "failed to write its temporary copy: " +
                      search::error_text(errno);
            return false;
        }
        size_ += static_cast<uint64_t>(n);
    }
    fd_ = copy_.fd();
    return true;
}

bool SeekableReader::hold_file(const search::Source &source)
{
    // On false neither fd_ nor size_ has changed and nothing was read, so hold can still be called
    // on the same source.
    if (!regular(source.fd(), size_))
        return false;
    fd_ = source.fd();
    return true;
}

bool SeekableReader::ends_with_zip() const
{
    // The end record is 22 bytes and a comment of at most 65535; a
    // self-extractor's comment is short, and every ELF file on the way is
    // looked at, so only the last 4 KiB are.
    constexpr size_t record = 22;
    // A file of 10000 bytes gives a tail of 4118 read from offset 5882; one of 10 bytes is read
    // whole.
    const auto tail_size =
        static_cast<size_t>(std::min<uint64_t>(size_, record + 4096));
    std::vector<char> tail(tail_size);
    const uint64_t from = size_ - tail_size;
    size_t got = 0;
    while (got < tail_size) {
        // pread leaves the descriptor's own offset alone, so looking here does not move whoever
        // else reads from it.
        const ssize_t n = pread(fd_, tail.data() + got, tail_size - got,
                                static_cast<off_t>(from + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    const std::string_view bytes(tail.data(), tail.size());
    // Goes backwards, since the signature may also occur by chance inside the comment. At 0 the
    // search must stop: at - 1 would wrap round to npos and start again from the end.
    for (size_t at = bytes.rfind("PK\5\6"); at != std::string_view::npos;
         at = at == 0 ? std::string_view::npos
                      : bytes.rfind("PK\5\6", at - 1)) {
        // Too near the end for a whole record; this also keeps the two length bytes below in
        // range.
        if (at + record > bytes.size())
            continue;
        // The comment's length, low byte first: bytes 5 and 1 give 261, so in a tail of 4118 only
        // a record at 3835 fits.
        const auto comment =
            static_cast<size_t>(static_cast<uint8_t>(bytes[at + 20]) |
                                static_cast<uint8_t>(bytes[at + 21]) << 8);
        if (at + record + comment == bytes.size())
            return true;
    }
    return false;
}

// Hands libarchive block_ itself, so the data lasts only until the next pull overwrites it. A
// return of 0 tells it the file has ended.
la_ssize_t SeekableReader::pull(archive *a, void *client, const void **data)
{
    auto *r = static_cast<SeekableReader *>(client);
    r->block_.resize(block_size);
    for (;;) {
        const ssize_t n = pread(r->fd_, r->block_.data(), r->block_.size(),
                                static_cast<off_t>(r->at_));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            archive_set_error(a, errno, "%s",
                              search::error_text(errno).c_str());
            return ARCHIVE_FATAL;
        }
        r->at_ += static_cast<uint64_t>(n);
        *data = r->block_.data();
        return n;
    }
}

la_int64_t SeekableReader::seek(archive * /*a*/, void *client,
                                la_int64_t offset, int whence)
{
    auto *r = static_cast<SeekableReader *>(client);
    const auto from = static_cast<la_int64_t>(whence == SEEK_SET   ? 0
                                              : whence == SEEK_CUR ? r->at_
                                                                   : r->size_);
    // With size_ 1000, an offset of -32 from the end gives 968. A place past the end is accepted,
    // and pull then finds nothing there.
    const la_int64_t to = from + offset;
    if (to < 0)
        return ARCHIVE_FATAL;
    r->at_ = static_cast<uint64_t>(to);
    return to;
}

la_int64_t SeekableReader::skip(archive * /*a*/, void *client,
                                la_int64_t request)
{
    auto *r = static_cast<SeekableReader *>(client);
    // The min keeps the subtraction from wrapping when a seek went past the end. With size_ 1000
    // and at_ 900, a request of 500 skips 100.
    const uint64_t left = r->size_ - std::min(r->size_, r->at_);
    const auto n = std::min<uint64_t>(static_cast<uint64_t>(request), left);
    r->at_ += n;
    return static_cast<la_int64_t>(n);
}

// Call after hold or hold_file has set fd_. The callbacks get this as their client, so the reader
// must stay at the same address while the archive is in use.
bool SeekableReader::open(int (*support)(archive *), std::string &message)
{
    a_.reset(archive_read_new());
    if (!a_) {
        message = "failed to allocate memory";
        return false;
    }
    support(a_.get());
    archive_read_set_callback_data(a_.get(), this);
    archive_read_set_read_callback(a_.get(), pull);
    archive_read_set_seek_callback(a_.get(), seek);
    archive_read_set_skip_callback(a_.get(), skip);
    if (archive_read_open1(a_.get()) == ARCHIVE_OK)
        return true;
    message = archive_failure(a_.get());
    return false;
}

} // namespace dirwarp::tool::unpack
