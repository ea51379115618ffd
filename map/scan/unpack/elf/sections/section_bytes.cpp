// SPDX-License-Identifier: ISC
//
// section_bytes.cpp - compressed sections expanded: SHF_COMPRESSED with
// zlib through libelf and zstd through libzstd, which this libelf does not
// do, and legacy .zdebug_* sections; each size checked against the limit
// before anything is expanded.

#include "scan/unpack/elf/sections/section_bytes.hpp"

#include "scan/examine/examine.hpp"
#include "scan/unpack/elf/elf_handle.hpp"

#include <zstd.h>

#include <cstring>

namespace dirwarp::tool::unpack {

using examine::size_limit_message;

namespace {

// The bytes of a zstd-compressed section, expanded; false after saying why
// not in message.
bool zstd_section(Elf *elf, Elf_Scn *scn, const GElf_Chdr &chdr, uint64_t limit,
                  std::string &bytes, std::string &message)
{
    Elf_Data *raw = elf_rawdata(scn, nullptr);
    const size_t header = gelf_getclass(elf) == ELFCLASS32 ? sizeof(Elf32_Chdr)
                                                           : sizeof(Elf64_Chdr);
    if (raw == nullptr || raw->d_size < header) {
        message = "compressed section too short";
        return false;
    }
    if (chdr.ch_size > limit) {
        message = size_limit_message(limit);
        return false;
    }
    bytes.resize(chdr.ch_size);
    const size_t n = ZSTD_decompress(
        bytes.data(), bytes.size(),
        static_cast<const char *>(raw->d_buf) + header, raw->d_size - header);
    if (ZSTD_isError(n) != 0U || n != chdr.ch_size) {
        message = std::string("bad zstd data: ") +
                  (ZSTD_isError(n) != 0U ? ZSTD_getErrorName(n) : "wrong size");
        return false;
    }
    return true;
}

// Expands scn in place with how (elf_compress or elf_compress_gnu),
// unless size, what it expands to, is past limit; false after saying why
// not.
bool expand(Elf_Scn *scn, int (*how)(Elf_Scn *, int, unsigned int),
            uint64_t size, uint64_t limit, std::string &message)
{
    if (size > limit) {
        message = size_limit_message(limit);
        return false;
    }
    if (how(scn, 0, 0) < 0) {
        message = elf_failure("failed to expand");
        return false;
    }
    return true;
}

} // namespace

bool section_bytes(Elf *elf, Elf_Scn *scn, std::string_view name,
                   const GElf_Shdr &sh, uint64_t limit, std::string &held,
                   std::string_view &bytes, std::string &message)
{
    bool expanded = false;
    if ((sh.sh_flags & SHF_COMPRESSED) != 0) {
        GElf_Chdr chdr;
        if (gelf_getchdr(scn, &chdr) == nullptr) {
            message = elf_failure("bad compression header");
            return false;
        }
        if (chdr.ch_type == 2) { // ELFCOMPRESS_ZSTD
            if (!zstd_section(elf, scn, chdr, limit, held, message))
                return false;
            bytes = held;
            return true;
        }
        if (chdr.ch_type != ELFCOMPRESS_ZLIB) {
            message = "unsupported compression " + std::to_string(chdr.ch_type);
            return false;
        }
        if (!expand(scn, elf_compress, chdr.ch_size, limit, message))
            return false;
        expanded = true;
    } else if (name.starts_with(".zdebug")) {
        Elf_Data *raw = elf_rawdata(scn, nullptr);
        if (raw != nullptr && raw->d_size >= 12 &&
            memcmp(raw->d_buf, "ZLIB", 4) == 0) {
            uint64_t size = 0;
            for (int i = 4; i < 12; ++i)
                size = size << 8 |
                       static_cast<const unsigned char *>(raw->d_buf)[i];
            if (!expand(scn, elf_compress_gnu, size, limit, message))
                return false;
            expanded = true;
        }
    }
    // elf_compress leaves the expanded bytes as the section's data; the
    // others are searched as they lie in the file, never converted.
    Elf_Data *data =
        expanded ? elf_getdata(scn, nullptr) : elf_rawdata(scn, nullptr);
    if (data == nullptr) {
        message = elf_failure("failed to read");
        return false;
    }
    bytes = {static_cast<const char *>(data->d_buf), data->d_size};
    return true;
}

} // namespace dirwarp::tool::unpack
