// SPDX-License-Identifier: ISC
//
// data_blocks.hpp - the data of an archive's current member as libarchive
// holds it, without the holes of a sparse member.

#ifndef DIRWARP_TOOL_SCAN_UNPACK_ARCHIVE_MEMBERS_DATA_BLOCKS_HPP
#define DIRWARP_TOOL_SCAN_UNPACK_ARCHIVE_MEMBERS_DATA_BLOCKS_HPP

#include <archive.h>

#include <cstddef>

namespace dirwarp::tool::unpack {

// Reads the current member of a a block of data at a time: a hole is
// no bytes at all, so that it is neither searched nor counted.
//   a sparse tar member of 1 GiB holding "x\n" at 512 MiB => "x\n"
class DataBlocks {
  public:
    explicit DataBlocks(archive *a) : a_(a) {}

    // Up to size bytes into data: the count, 0 at the member's end, or a
    // negative libarchive status after a failure.
    la_ssize_t read(char *data, size_t size);

  private:
    archive *a_;
    const char *at_ = nullptr; // what is left of the block libarchive gave
    size_t left_ = 0;
};

} // namespace dirwarp::tool::unpack

#endif
