// SPDX-License-Identifier: ISC
//
// seekable.hpp - libarchive reading an archive whose format needs to seek
// (7z, which reads its index from the end): from the file itself where the
// bytes are one, else from an unnamed temporary file they are copied to.

#ifndef DIRWARP_TOOL_SCAN_UNPACK_ARCHIVE_SEEKABLE_HPP
#define DIRWARP_TOOL_SCAN_UNPACK_ARCHIVE_SEEKABLE_HPP

#include "search/held.hpp"
#include "search/source.hpp"

#include <archive.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dirwarp::tool::unpack {

class SeekableReader {
  public:
    // Makes the bytes of source, from its start to its end, a file that
    // can be read at any offset: the file source reads, when it is a
    // regular one read from its start, or a copy.  False after saying why
    // in message: source could not be read, or the copy written.
    bool hold(search::Source &source, std::string &message);

    // The same, only where source reads a regular file, without reading
    // it: false for any other source.
    bool hold_file(const search::Source &source);

    // Whether the bytes held end with a zip's end record (after a stub:
    // a self-extracting zip), its comment (of 4 KiB at most) reaching the
    // end.
    [[nodiscard]] bool ends_with_zip() const;

    // Opens the archive in the bytes held, with the formats support adds.
    // False after saying why in message.
    bool open(int (*support)(archive *), std::string &message);

    [[nodiscard]] archive *get() const { return a_.get(); }

  private:
    struct Closer {
        void operator()(archive *a) const { archive_read_free(a); }
    };

    static la_ssize_t pull(archive *a, void *client, const void **data);
    static la_int64_t seek(archive *a, void *client, la_int64_t offset,
                           int whence);
    static la_int64_t skip(archive *a, void *client, la_int64_t request);

    search::Held copy_; // the copy, when one was made
    int fd_ = -1;
    uint64_t size_ = 0;
    uint64_t at_ = 0; // where the next read begins
    std::vector<char> block_;
    std::unique_ptr<archive, Closer> a_;
};

} // namespace dirwarp::tool::unpack

#endif
