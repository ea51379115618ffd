// SPDX-License-Identifier: ISC
//
// gzip_check.cpp - CRC-32 through zlib, and the trailer read from its
// bytes.

#include "scan/unpack/archive/streams/gzip_check.hpp"

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace dirwarp::tool::unpack {

namespace {

uint32_t little_endian(std::string_view four)
{
    uint32_t v = 0;
    for (size_t i = 4; i-- > 0;)
        v = (v << 8) | static_cast<unsigned char>(four[i]);
    return v;
}

} // namespace

ssize_t Checksummed::read(char *data, size_t size)
{
    const ssize_t n = inner_.read(data, size);
    if (n < 0) {
        failed_ = true;
        return n;
    }
    if (n == 0) {
        ended_ = true;
        return 0;
    }
    // zlib sums at most what an unsigned int counts in one call.
    for (size_t at = 0; sums_ && at < static_cast<size_t>(n);) {
        const size_t part =
            std::min<size_t>(static_cast<size_t>(n) - at, 1U << 30);
        crc_ = static_cast<uint32_t>(
            crc32(crc_, reinterpret_cast<const Bytef *>(data + at),
                  static_cast<uInt>(part)));
        at += part;
    }
    size_ += static_cast<uint64_t>(n);
    return n;
}

bool Checksummed::drain()
{
    if (failed_)
        return true; // told by whoever read
    std::vector<char> block(size_t{1} << 16);
    for (;;) {
        const ssize_t n = read(block.data(), block.size());
        if (n == 0)
            return true;
        if (n < 0)
            return false;
    }
}

std::string gzip_damage(std::string_view trailer, uint32_t crc, uint64_t size)
{
    if (trailer.size() != gzip_trailer_size)
        return {};
    // Only when the trailer's size is the whole's is it the only member's
    // (or the others were empty, adding nothing to the sum).
    if (little_endian(trailer.substr(4)) != static_cast<uint32_t>(size))
        return {};
    if (little_endian(trailer.substr(0, 4)) == crc)
        return {};
    return "gzip checksum failed (CRC-32)";
}

} // namespace dirwarp::tool::unpack
