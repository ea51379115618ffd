// SPDX-License-Identifier: ISC
//
// gzip_check.hpp - the trailer of a gzip stream checked against what the
// stream expanded to: libarchive reads the trailer without checking it.

#ifndef DIRWARP_TOOL_SCAN_UNPACK_ARCHIVE_GZIP_CHECK_HPP
#define DIRWARP_TOOL_SCAN_UNPACK_ARCHIVE_GZIP_CHECK_HPP

#include "search/source.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dirwarp::tool::unpack {

// The bytes of inner as they are read, summed with CRC-32 (where sums:
// only a gzip trailer is checked against the sum, which costs more than
// another stream's decoding) and counted.
class Checksummed final : public search::Source {
  public:
    Checksummed(search::Source &inner, bool sums) : inner_(inner), sums_(sums)
    {
    }
    ssize_t read(char *data, size_t size) override;
    [[nodiscard]] std::string message() const override
    {
        return inner_.message();
    }

    // Reads what is left, unless a read failed (and was told) before;
    // false after a failure.
    bool drain();
    // Whether every byte was read: the sum is of the whole.
    [[nodiscard]] bool whole() const { return ended_; }
    [[nodiscard]] uint32_t crc() const { return crc_; }
    [[nodiscard]] uint64_t size() const { return size_; }

  private:
    search::Source &inner_;
    bool sums_;
    uint32_t crc_ = 0;
    uint64_t size_ = 0;
    bool failed_ = false;
    bool ended_ = false;
};

// The size of a gzip member's trailer: CRC-32, then the size modulo 2^32,
// each of 4 bytes, least significant first.
constexpr size_t gzip_trailer_size = 8;

// Why trailer, the last of a gzip stream, does not fit the crc and size
// of all it expanded to: empty when it fits, or when it cannot tell (the
// size is another's: the last of several members).
//   "\x2a\0\0\0" "\5\0\0\0", crc 42, size 5 => ""
//   "\x2b\0\0\0" "\5\0\0\0", crc 42, size 5 => "gzip checksum failed (CRC-32)"
//   "\x2b\0\0\0" "\3\0\0\0", crc 42, size 5 => ""
std::string gzip_damage(std::string_view trailer, uint32_t crc, uint64_t size);

} // namespace dirwarp::tool::unpack

#endif
