// SPDX-License-Identifier: ISC
//
// archive_reader.cpp - a source handed to libarchive a block at a time.

#include "scan/unpack/archive_reader.hpp"

#include <cerrno>

namespace dirwarp::tool::unpack {

namespace {

constexpr size_t block_size = size_t{1} << 16;

} // namespace

std::string archive_failure(archive *a)
{
    const char *text = archive_error_string(a);
    return text != nullptr ? text : "failed to read";
}

la_ssize_t ArchiveReader::pull(archive *a, void *client, const void **data)
{
    auto *reader = static_cast<ArchiveReader *>(client);
    std::vector<char> &block = reader->block_;
    const ssize_t n = reader->source_.read(block.data(), block.size());
    if (n < 0) {
        archive_set_error(a, EIO, "%s", reader->source_.message().c_str());
        return ARCHIVE_FATAL;
    }
    *data = block.data();
    return n;
}

bool ArchiveReader::open(bool stream, std::string &message)
{
    a_.reset(archive_read_new());
    if (!a_) {
        message = "failed to allocate memory";
        return false;
    }
    archive_read_support_filter_all(a_.get());
    // The formats of archives, not format_all: its mtree takes any text for
    // a list of files, and reads them from this machine's disk.
    for (const auto support :
         {archive_read_support_format_ar, archive_read_support_format_tar,
          archive_read_support_format_cpio, archive_read_support_format_zip,
          archive_read_support_format_7zip, archive_read_support_format_xar,
          archive_read_support_format_iso9660, archive_read_support_format_cab,
          archive_read_support_format_lha, archive_read_support_format_rar,
          archive_read_support_format_rar5})
        support(a_.get());
    // Only a stream may be a single compressed file: raw would take any
    // bytes at all.
    if (stream)
        archive_read_support_format_raw(a_.get());
    block_.resize(block_size);
    if (archive_read_open(a_.get(), this, nullptr, pull, nullptr) !=
        ARCHIVE_OK) {
        message = archive_failure(a_.get());
        return false;
    }
    return true;
}

} // namespace dirwarp::tool::unpack
