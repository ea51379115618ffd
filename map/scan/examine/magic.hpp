// SPDX-License-Identifier: ISC
//
// magic.hpp - the bids on a file's or member's first bytes: the signatures
// of the formats scan opens, never their names.

#ifndef DIRWARP_TOOL_SCAN_EXAMINE_MAGIC_HPP
#define DIRWARP_TOOL_SCAN_EXAMINE_MAGIC_HPP

#include <string_view>

namespace dirwarp::tool::examine {

// An ELF file of either class and byte order.
//   "\x7f" "ELF\2\1..." => true     "\x7f" "ELF\3\1..." => false
bool elf_magic(std::string_view head);

// A PE program: "MZ", and "PE\0\0" where its header says, within the
// first bytes.
//   "MZ..." with 0x80 at 0x3c and "PE\0\0" at 0x80 => true
bool pe_magic(std::string_view head);

// A compressed stream, around an archive or a single file: gzip (deflate),
// xz, zstd, lz4, lzip, compress, bzip2, .lzma, each by its whole fixed header
// (flags, version, sizes and checksums where it has them), so that text
// beginning with a magic word is not taken for one.
//   "\x1f\x8b\x08\0..." => true      "BZh9 and then text" => false
//   "LZIP\1\x0c..."      => true      "LZIP is a compressor" => false
bool stream_magic(std::string_view head);

// The header of a .lzma stream (LZMA Utils' format, one of stream_magic's):
// it has no magic word, so the whole header is checked.
//   "\x5d\0\0\x80\0" then 8 bytes of 0xff and "\0" => true
//   "]  any text" => false
bool lzma_alone_magic(std::string_view head);

// An archive that lists members, read as a stream: ar, tar (its header's
// checksum right), cpio (binary too), zip, rpm, xar.
//   "!<arch>\n..." => true          "!<arch> and then text" => false
bool archive_magic(std::string_view head);

// rpm's lead of 96 bytes: version 3 or 4, a binary or source package.
bool rpm_magic(std::string_view head);

// An archive whose reader must seek: 7z, its start header's CRC-32
// right.
//   "7z\xbc\xaf\x27\x1c\0\4" CRC... => true
bool seekable_magic(std::string_view head);

// The name of a compression that libarchive reads only by running a
// program (lzop, lrzip, grzip), by its whole signature; empty for any
// other bytes.
//   "\x89LZO\0\r\n\x1a\n..." => "lzop"     "LRZI\0\x06..." => "lrzip"
//   "LRZIP and then text"      => ""
std::string_view external_compression(std::string_view head);

// Whether head is a compression named by external_compression().
bool external_magic(std::string_view head);

} // namespace dirwarp::tool::examine

#endif
