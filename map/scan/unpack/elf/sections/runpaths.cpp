// SPDX-License-Identifier: ISC
//
// runpaths.cpp - the run path entries read from the dynamic sections.

#include "scan/unpack/elf/sections/runpaths.hpp"

#include <array>
#include <cstring>

namespace dirwarp::tool::unpack {

namespace {

// Builds the value from its most significant byte down, so the index runs forward for big-endian
// data and backward for little-endian. With size 4, the bytes 1d 00 00 00 read little-endian give
// 0x1d. Size must not exceed 8, or the high bytes are shifted out.
uint64_t number(const unsigned char *p, size_t size, bool msb)
{
    uint64_t n = 0;
    for (size_t i = 0; i < size; ++i)
        n = n << 8 | p[msb ? i : size - 1 - i];
    return n;
}

// The run path offsets among the entries of the dynamic section sh.
void entries(const ElfImage &image, const GElf_Shdr &sh, bool wide, bool msb,
             std::vector<uint64_t> &offsets)
{
    // An entry is a tag and a value of equal width, 8 bytes each in a 64-bit file and 4 in a
    // 32-bit one.
    const size_t half = wide ? 8 : 4;
    std::array<unsigned char, 4096> block{}; // a whole number of entries
    for (uint64_t at = 0; at + 2 * half <= sh.sh_size;) {
        const ssize_t n = image.read_at(sh.sh_offset + at,
                                        reinterpret_cast<char *>(block.data()),
                                        static_cast<size_t>(std::min<uint64_t>(
                                            block.size(), sh.sh_size - at)));
        // Less than one whole entry, or a failed read, ends the walk; going on would leave at
        // where it is and loop forever.
        if (n < static_cast<ssize_t>(2 * half))
            return;
        for (size_t i = 0; i + 2 * half <= static_cast<size_t>(n);
             i += 2 * half) {
            const uint64_t tag = number(block.data() + i, half, msb);
            if (tag == DT_NULL)
                return;
            // A real file has one or two; a hostile one gets as many
            // looked up as that, and its other strings are still searched.
            if ((tag == DT_RPATH || tag == DT_RUNPATH) && offsets.size() < 64)
                offsets.push_back(number(block.data() + i + half, half, msb));
        }
        // Advances by whole entries only, so one cut by a short read is read again: 4090 bytes of
        // 16-byte entries advance 4080.
        at += static_cast<uint64_t>(n) / (2 * half) * (2 * half);
    }
}

} // namespace

Runpaths runpaths(Elf *elf, const ElfImage &image)
{
    Runpaths r;
    GElf_Ehdr eh;
    if (gelf_getehdr(elf, &eh) == nullptr)
        return r;
    for (Elf_Scn *scn = nullptr; (scn = elf_nextscn(elf, scn)) != nullptr;) {
        GElf_Shdr sh;
        if (gelf_getshdr(scn, &sh) == nullptr || sh.sh_type != SHT_DYNAMIC)
            continue;
        // The link of a dynamic section is the index of its string section, which in() compares
        // with the section it is asked about.
        r.strings = sh.sh_link;
        entries(image, sh, eh.e_ident[EI_CLASS] == ELFCLASS64,
                eh.e_ident[EI_DATA] == ELFDATA2MSB, r.offsets);
    }
    return r;
}

Ranges Runpaths::in(size_t section, const ElfImage &image,
                    const GElf_Shdr &sh) const
{
    Ranges ranges;
    if (section != strings || sh.sh_type == SHT_NOBITS)
        return ranges;
    std::array<char, 4096> block{};
    for (const uint64_t at : offsets) {
        uint64_t end = at;
        while (end < sh.sh_size) {
            const ssize_t n =
                image.read_at(sh.sh_offset + end, block.data(),
                              static_cast<size_t>(std::min<uint64_t>(
                                  block.size(), sh.sh_size - end)));
            // A failed read ends the range at the bytes read so far.
            if (n <= 0)
                break;
            const void *nul =
                memchr(block.data(), '\0', static_cast<size_t>(n));
            if (nul != nullptr) {
                // The NUL itself stays outside the range: a string at 10 with its NUL at index 4
                // of the block gives {10, 14}.
                end += static_cast<uint64_t>(static_cast<const char *>(nul) -
                                             block.data());
                break;
            }
            end += static_cast<uint64_t>(n);
        }
        // An offset past the section's end names no bytes in it and gives no range.
        if (at < sh.sh_size)
            ranges.emplace_back(at, std::min(end, sh.sh_size));
    }
    return ranges;
}

} // namespace dirwarp::tool::unpack
