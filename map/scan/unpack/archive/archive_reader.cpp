// SPDX-License-Identifier: ISC
//
// archive_reader.cpp - a source handed to libarchive a block at a time,
// the blocks held until libarchive has consumed them.

#include "scan/unpack/archive/archive_reader.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace dirwarp::tool::unpack {

namespace {

constexpr size_t block_size = size_t{1} << 16;

// The most held while an archive reads its first header: what libarchive
// reads to tell a format, and its largest header (a pax header of 1 MiB),
// are less; more is the first member's data.
constexpr uint64_t first_header_most = uint64_t{4} << 20;

// The formats of archives, not format_all: its mtree takes any text for a
// list of files, and reads them from this machine's disk.
void support_archives(archive *a)
{
    for (const auto support :
         {archive_read_support_format_ar, archive_read_support_format_tar,
          archive_read_support_format_cpio, archive_read_support_format_zip,
          archive_read_support_format_7zip, archive_read_support_format_xar,
          archive_read_support_format_iso9660, archive_read_support_format_cab,
          archive_read_support_format_lha, archive_read_support_format_rar,
          archive_read_support_format_rar5})
        support(a);
}

// The decoders libarchive holds itself, by name: filter_all would also
// let it run lzop, lrzip or grzip from PATH when a member's first bytes
// say so, and the others where it was built without their library.  Each
// is asked once whether it is built in (ARCHIVE_OK, not the warning of an
// external program) and registered only then.
void support_builtin_filters(archive *a)
{
    using Support = int (*)(archive *);
    static constexpr std::array<Support, 10> filters{
        archive_read_support_filter_bzip2, archive_read_support_filter_compress,
        archive_read_support_filter_gzip,  archive_read_support_filter_lz4,
        archive_read_support_filter_lzip,  archive_read_support_filter_lzma,
        archive_read_support_filter_xz,    archive_read_support_filter_zstd,
        archive_read_support_filter_rpm,   archive_read_support_filter_uu};
    static const std::array<bool, filters.size()> builtin = [] {
        std::array<bool, filters.size()> ok{};
        for (size_t i = 0; i < filters.size(); ++i) {
            archive *probe = archive_read_new();
            ok.at(i) = probe != nullptr && filters.at(i)(probe) == ARCHIVE_OK;
            archive_read_free(probe);
        }
        return ok;
    }();
    for (size_t i = 0; i < filters.size(); ++i)
        if (builtin.at(i))
            filters.at(i)(a);
}

} // namespace

std::string archive_failure(archive *a)
{
    const char *text = archive_error_string(a);
    if (text == nullptr)
        return "failed to read";
    // A later zstd frame's window, past what libarchive's decoder allows:
    // named as the first frame's is.
    if (std::string_view(text).ends_with("Frame requires too much memory for "
                                         "decoding"))
        return "zstd window past the 128 MiB libarchive decodes within "
               "(written with --long)";
    return text;
}

void ArchiveReader::release(archive *a)
{
    // libarchive counts a header before reading it: the first is read
    // while the count is 1.
    if (!stream_ && archive_file_count(a) <= 1) {
        whole_lost_ = whole_lost_ || held_bytes_ > first_header_most;
        if (!whole_lost_)
            return;
    }
    const la_int64_t consumed = archive_filter_bytes(a, -1);
    while (held_.size() > 2 && consumed >= 0 &&
           held_from_ + held_.front().size() <=
               static_cast<uint64_t>(consumed)) {
        held_from_ += held_.front().size();
        held_bytes_ -= held_.front().size();
        spare_ = std::move(held_.front()); // the next block's storage
        held_.pop_front();
    }
}

la_ssize_t ArchiveReader::pull(archive *a, void *client, const void **data)
{
    auto *reader = static_cast<ArchiveReader *>(client);
    reader->release(a);
    std::vector<char> block = std::move(reader->spare_);
    block.resize(block_size);
    const ssize_t n = reader->source_.read(block.data(), block.size());
    if (n < 0) {
        archive_set_error(a, EIO, "%s", reader->source_.message().c_str());
        return ARCHIVE_FATAL;
    }
    if (n == 0) {
        *data = nullptr;
        return 0;
    }
    block.resize(static_cast<size_t>(n));
    reader->held_bytes_ += block.size();
    reader->held_.push_back(std::move(block));
    *data = reader->held_.back().data();
    return n;
}

bool ArchiveReader::open(bool stream, std::string &message)
{
    stream_ = stream;
    a_.reset(archive_read_new());
    if (!a_) {
        message = "failed to allocate memory";
        return false;
    }
    support_builtin_filters(a_.get());
    // A stream is read as the single file it expands to, examined like
    // any other: taken for an archive by libarchive, bytes that only look
    // like one (zeros, an empty tar's end) would go unread.
    if (stream)
        archive_read_support_format_raw(a_.get());
    else
        support_archives(a_.get());
    if (archive_read_open(a_.get(), this, nullptr, pull, nullptr) == ARCHIVE_OK)
        return true;
    // raw bids on a first byte: a stream expanding to none is an empty
    // file, not a failure.  libarchive says that no format bid with
    // EILSEQ, a decompression that failed with another errno.
    empty_ = stream && archive_filter_count(a_.get()) > 1 &&
             archive_errno(a_.get()) == EILSEQ;
    message = archive_failure(a_.get());
    return false;
}

bool ArchiveReader::empty_stream() const
{
    return empty_;
}

search::Source *ArchiveReader::rest(bool whole)
{
    if (whole) {
        if (whole_lost_)
            return nullptr;
        from_ = 0;
    } else {
        const la_int64_t consumed = archive_filter_bytes(a_.get(), -1);
        from_ = consumed > 0 ? static_cast<uint64_t>(consumed) : 0;
    }
    return &rest_;
}

std::string ArchiveReader::held_at(uint64_t offset, size_t size) const
{
    std::string bytes;
    uint64_t at = held_from_;
    for (const std::vector<char> &block : held_) {
        const uint64_t block_end = at + block.size();
        const uint64_t from = std::max(offset + bytes.size(), at);
        const uint64_t to = std::min(offset + size, block_end);
        if (from < to && from == offset + bytes.size())
            bytes.append(block.data() + (from - at), to - from);
        at = block_end;
    }
    return bytes;
}

ssize_t ArchiveReader::Rest::read(char *data, size_t size)
{
    ArchiveReader &r = reader_;
    while (!r.held_.empty()) {
        const std::vector<char> &front = r.held_.front();
        const uint64_t end = r.held_from_ + front.size();
        if (r.from_ < end) {
            const uint64_t at = std::max(r.from_, r.held_from_) - r.held_from_;
            const size_t n = std::min<uint64_t>(size, front.size() - at);
            memcpy(data, front.data() + at, n);
            r.from_ = r.held_from_ + at + n;
            return static_cast<ssize_t>(n);
        }
        r.held_from_ = end;
        r.held_bytes_ -= front.size();
        r.held_.pop_front();
    }
    return r.source_.read(data, size);
}

} // namespace dirwarp::tool::unpack
