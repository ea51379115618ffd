// SPDX-License-Identifier: ISC
//
// elf_bounds.cpp - section headers and sections checked against the size
// of the file.

#include "scan/unpack/elf/elf_bounds.hpp"

#include "scan/unpack/elf/elf_handle.hpp"

#include <gelf.h>

#include <algorithm>
#include <array>
#include <optional>

namespace dirwarp::tool::unpack {

namespace {

// The unsigned integer of size bytes at offset in image, in the byte
// order the ELF identification names; nullopt past the end.
std::optional<uint64_t> number(const ElfImage &image, bool big, uint64_t offset,
                               size_t size)
{
    std::array<unsigned char, 8> bytes{};
    if (image.read_at(offset, reinterpret_cast<char *>(bytes.data()), size) !=
        static_cast<ssize_t>(size))
        return std::nullopt;
    uint64_t v = 0;
    for (size_t i = 0; i < size; ++i)
        v = (v << 8) | bytes.at(big ? i : size - 1 - i);
    return v;
}

// The count of section headers image's ELF header claims, section 0's
// size where it says the count is there; nullopt for what libelf tells
// apart itself (no ELF identification, headers cut short).
std::optional<uint64_t> claimed_headers(const ElfImage &image)
{
    std::array<char, EI_NIDENT> ident{};
    if (image.read_at(0, ident.data(), ident.size()) != EI_NIDENT)
        return std::nullopt;
    const bool wide = ident[EI_CLASS] == ELFCLASS64;
    const bool big = ident[EI_DATA] == ELFDATA2MSB;
    const auto shoff = number(image, big, wide ? 0x28 : 0x20, wide ? 8 : 4);
    const auto shnum = number(image, big, wide ? 0x3c : 0x30, 2);
    if (!shoff || !shnum || *shnum != 0 || *shoff == 0)
        return shnum;
    // Section 0's sh_size holds the count.
    return number(image, big, *shoff + (wide ? 32 : 20), wide ? 8 : 4);
}

} // namespace

bool headers_bounded(const ElfImage &image, std::string &message)
{
    const std::optional<uint64_t> count = claimed_headers(image);
    if (!count || *count <= section_headers_most)
        return true;
    message = std::to_string(*count) + " section headers, past the " +
              std::to_string(section_headers_most) + " scan reads";
    return false;
}

bool within_file(Elf *elf, uint64_t size, std::string &message)
{
    GElf_Ehdr eh;
    if (gelf_getehdr(elf, &eh) == nullptr) {
        message = elf_failure("bad ELF header");
        return false;
    }
    // The header's own count first: libelf takes headers it cannot read
    // for none at all.  A count of 0 with headers means the first one
    // holds it.
    const uint64_t count = std::max<uint64_t>(eh.e_shnum, 1);
    if (eh.e_shoff != 0 &&
        (eh.e_shoff > size ||
         (size - eh.e_shoff) / std::max<uint64_t>(eh.e_shentsize, 1) < count)) {
        message = "section headers past the end of the file";
        return false;
    }
    size_t sections = 0;
    if (elf_getshdrnum(elf, &sections) != 0) {
        message = elf_failure("bad section headers");
        return false;
    }
    for (Elf_Scn *scn = nullptr; (scn = elf_nextscn(elf, scn)) != nullptr;) {
        GElf_Shdr sh;
        if (gelf_getshdr(scn, &sh) == nullptr) {
            message = elf_failure("bad section header");
            return false;
        }
        if (sh.sh_type != SHT_NOBITS &&
            (sh.sh_offset > size || sh.sh_size > size - sh.sh_offset)) {
            message = "section " + std::to_string(elf_ndxscn(scn)) +
                      " past the end of the file";
            return false;
        }
    }
    return true;
}

} // namespace dirwarp::tool::unpack
