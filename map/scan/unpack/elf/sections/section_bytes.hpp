// SPDX-License-Identifier: ISC
//
// section_bytes.hpp - the bytes of an ELF section as they are searched:
// read from the image in blocks, expanded as a stream where compressed.

#ifndef DIRWARP_TOOL_SCAN_UNPACK_ELF_SECTIONS_SECTION_BYTES_HPP
#define DIRWARP_TOOL_SCAN_UNPACK_ELF_SECTIONS_SECTION_BYTES_HPP

#include "scan/unpack/elf/elf_image.hpp"
#include "scan/unpack/elf/sections/expanded.hpp"

#include <gelf.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace dirwarp::tool::unpack {

// How a section's bytes are stored: where its stream begins, and what
// it claims to expand to.
struct Stored {
    uint64_t offset = 0; // of the stream, in the image
    uint64_t size = 0;   // of the stream
    std::optional<Compression> compression;
    std::optional<uint64_t> claimed; // the expanded size a header states
    // The compression told by the bytes alone, with no header to claim
    // it (GCC's LTO sections): see lto_guess() for what that allows.
    bool guessed = false;
};

// Whether a guessed section that failed to expand is searched as it lies
// (a note), rather than an error.  GCC's LTO sections carry no header: a
// zstd frame's four-byte magic is a claim no stored bytes make by chance,
// so a frame that fails is corrupt data, an error; a zlib stream's header
// is two bytes that one pair in some hundreds of any text or table has, and
// zlib cannot tell corrupt data from bytes that never were a stream, so a
// section that only began like one (a name that looks like an LTO
// section's, a stored symbol table) is searched as data.
//   zlib, undecodable => true     zstd, undecodable => false
//   a limit passed    => false    (an error naming it)
bool lto_guess_failed(const Stored &how, bool undecodable);

// How the section of header sh and name is stored in image, whose class
// and byte order eh gives: SHF_COMPRESSED with zlib or zstd (its header
// read from the image, not trusted), a legacy .zdebug_* ("ZLIB" and a
// size), one of GCC's LTO sections (a zstd frame or zlib stream with no
// header), or as it lies; false after saying why not in message.
//   .debug_info with a zstd header claiming 40 => zstd, claimed 40
//   .gnu.lto_.decls.1 beginning "\x28\xb5\x2f\xfd" => zstd
//   .rodata => as it lies
bool stored(const ElfImage &image, const GElf_Ehdr &eh, const GElf_Shdr &sh,
            std::string_view name, Stored &out, std::string &message);

// The bytes of a stored section as a source, expanded where compressed,
// at most limit bytes of them.
class SectionBytes {
  public:
    SectionBytes(const ElfImage &image, const Stored &how, uint64_t limit);
    search::Source &source();
    // Once a compressed section's stream ended cleanly before the
    // section did: the range of the bytes after it, in the image, which
    // no decoder reads.
    [[nodiscard]] std::optional<std::pair<uint64_t, uint64_t>> after() const;
    // Whether a compressed section failed because its bytes do not decode.
    [[nodiscard]] bool undecodable() const;

  private:
    Stored how_;
    ImageRange raw_;
    std::unique_ptr<Expanded> expanded_;
};

} // namespace dirwarp::tool::unpack

#endif
