// SPDX-License-Identifier: ISC
//
// data_blocks.cpp - a member's data blocks copied out in order, their
// offsets (and so the holes between them) passed over.

#include "scan/unpack/archive/members/data_blocks.hpp"

#include <algorithm>
#include <cstring>

namespace dirwarp::tool::unpack {

la_ssize_t DataBlocks::read(char *data, size_t size)
{
    while (left_ == 0) {
        const void *block = nullptr;
        la_int64_t offset = 0;
        const int r = archive_read_data_block(a_, &block, &left_, &offset);
        if (r == ARCHIVE_EOF)
            return 0;
        if (r < ARCHIVE_WARN)
            return r;
        at_ = static_cast<const char *>(block);
    }
    const size_t n = std::min(size, left_);
    memcpy(data, at_, n);
    at_ += n;
    left_ -= n;
    return static_cast<la_ssize_t>(n);
}

} // namespace dirwarp::tool::unpack
