// SPDX-License-Identifier: ISC
//
// archive_reader.hpp - libarchive reading from a source, with the formats
// scan opens.

#ifndef DIRWARP_TOOL_SCAN_UNPACK_ARCHIVE_READER_HPP
#define DIRWARP_TOOL_SCAN_UNPACK_ARCHIVE_READER_HPP

#include "search/source.hpp"

#include <archive.h>

#include <memory>
#include <string>
#include <vector>

namespace dirwarp::tool::unpack {

// What libarchive says of its last failure, or "failed to read".
std::string archive_failure(archive *a);

class ArchiveReader {
  public:
    explicit ArchiveReader(search::Source &source) : source_(source) {}

    // Opens the archive that source holds, ready for its first header;
    // with stream, source is a compressed stream, which may hold a single
    // file rather than an archive.  False after saying why in message.
    bool open(bool stream, std::string &message);

    // The open archive.
    [[nodiscard]] archive *get() const { return a_.get(); }

  private:
    struct Closer {
        void operator()(archive *a) const { archive_read_free(a); }
    };

    static la_ssize_t pull(archive *a, void *client, const void **data);

    search::Source &source_;
    std::vector<char> block_;
    std::unique_ptr<archive, Closer> a_;
};

} // namespace dirwarp::tool::unpack

#endif
