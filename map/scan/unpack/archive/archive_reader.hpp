// SPDX-License-Identifier: ISC
//
// archive_reader.hpp - libarchive reading from a source, with the formats
// scan opens, and the bytes of the source it has not consumed.

#ifndef DIRWARP_TOOL_SCAN_UNPACK_ARCHIVE_ARCHIVE_READER_HPP
#define DIRWARP_TOOL_SCAN_UNPACK_ARCHIVE_ARCHIVE_READER_HPP

#include "search/source.hpp"

#include <archive.h>

#include <cstdint>
#include <deque>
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
    // with stream, source is a compressed stream read as the single file
    // it expands to, whatever that holds.  False after saying why in
    // message.
    bool open(bool stream, std::string &message);

    // Whether open failed on a compressed stream only because it expands
    // to no bytes at all.
    [[nodiscard]] bool empty_stream() const;

    // The open archive.
    [[nodiscard]] archive *get() const { return a_.get(); }

    // The bytes of source the archive has not consumed, then the rest of
    // source: with whole, from the start (for an archive that failed on
    // its first header), else from where the archive stopped.  None when
    // the first bytes were more than could be held.  Called once the
    // archive is done with source.
    //   a tar and then "x /b/p\n", whole false      => "x /b/p\n"
    //   "\xc7\x71" and text, whole true             => all of it
    search::Source *rest(bool whole);

    // Up to size bytes of source from offset, those still held: the
    // blocks libarchive has not consumed and the two last handed.
    [[nodiscard]] std::string held_at(uint64_t offset, size_t size) const;

  private:
    struct Closer {
        void operator()(archive *a) const { archive_read_free(a); }
    };

    // The unconsumed bytes held and the source after them.
    class Rest final : public search::Source {
      public:
        explicit Rest(ArchiveReader &reader) : reader_(reader) {}
        ssize_t read(char *data, size_t size) override;
        [[nodiscard]] std::string message() const override
        {
            return reader_.source_.message();
        }

      private:
        ArchiveReader &reader_;
    };

    static la_ssize_t pull(archive *a, void *client, const void **data);
    // Lets go of the blocks the archive has consumed but the last two,
    // once it has read its first header: before that, all it was handed
    // may be read again, unless it is a stream.
    void release(archive *a);

    search::Source &source_;
    std::deque<std::vector<char>> held_; // the blocks handed, oldest first
    std::vector<char> spare_;            // a block let go of, to reuse
    uint64_t held_from_ = 0;             // the offset of held_'s first byte
    uint64_t held_bytes_ = 0;
    uint64_t from_ = 0;   // where rest() begins
    bool stream_ = false; // never read again from its start
    bool whole_lost_ = false;
    bool empty_ = false;
    Rest rest_{*this};
    std::unique_ptr<archive, Closer> a_;
};

} // namespace dirwarp::tool::unpack

#endif
