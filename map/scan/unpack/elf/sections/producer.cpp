// SPDX-License-Identifier: ISC
//
// producer.cpp - a compiler told by the sections and strings it leaves.

#include "scan/unpack/elf/sections/producer.hpp"

#include <gelf.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

namespace dirwarp::tool::unpack {

using search::Producer;

namespace {

// Names of Rust's run-time, which every Rust program holds: symbols, and
// the source names of its standard library in panic locations.
constexpr std::array<std::string_view, 3> rust_marks{
    "rust_begin_unwind", "rust_eh_personality", "library/core/src/"};

std::string name_of(Elf *elf, size_t names, const GElf_Shdr &sh)
{
    const char *n = elf_strptr(elf, names, sh.sh_name);
    return n != nullptr ? n : "";
}

// Whether the first reach bytes of the section sh in image hold a mark.
bool marked(const ElfImage &image, const GElf_Shdr &sh)
{
    // Blocks overlapping by the longest mark, so that none is cut.
    constexpr size_t overlap = 32;
    std::string block(size_t{1} << 16, '\0');
    const uint64_t end = std::min<uint64_t>(sh.sh_size, rust_marks_reach);
    for (uint64_t at = 0; at < end;) {
        const ssize_t n = image.read_at(
            sh.sh_offset + at, block.data(),
            static_cast<size_t>(std::min<uint64_t>(block.size(), end - at)));
        if (n <= 0)
            return false;
        const std::string_view got(block.data(), static_cast<size_t>(n));
        if (std::any_of(rust_marks.begin(), rust_marks.end(),
                        [&](std::string_view m) {
                            return got.find(m) != std::string_view::npos;
                        }))
            return true;
        if (static_cast<uint64_t>(n) <= overlap || at + n >= end)
            return false;
        at += static_cast<uint64_t>(n) - overlap;
    }
    return false;
}

} // namespace

Producer FileProducer::get()
{
    if (!known_)
        known_ = look();
    return *known_;
}

bool FileProducer::rust_marked() const
{
    for (Elf_Scn *scn = nullptr; (scn = elf_nextscn(elf_, scn)) != nullptr;) {
        GElf_Shdr sh;
        if (gelf_getshdr(scn, &sh) == nullptr || sh.sh_type == SHT_NOBITS ||
            (sh.sh_flags & SHF_COMPRESSED) != 0)
            continue;
        const std::string name = name_of(elf_, names_, sh);
        if (name == ".rustc")
            return true;
        if ((name == ".strtab" || name == ".dynstr" || name == ".rodata") &&
            marked(image_, sh))
            return true;
    }
    return false;
}

Producer FileProducer::look() const
{
    Producer found = Producer::unknown;
    for (Elf_Scn *scn = nullptr; (scn = elf_nextscn(elf_, scn)) != nullptr;) {
        GElf_Shdr sh;
        if (gelf_getshdr(scn, &sh) == nullptr)
            continue;
        const std::string name = name_of(elf_, names_, sh);
        if (name == ".go.buildinfo" || name == ".note.go.buildid" ||
            name == ".gopclntab")
            return Producer::go;
        if (name != ".comment" || sh.sh_type == SHT_NOBITS ||
            (sh.sh_flags & SHF_COMPRESSED) != 0)
            continue;
        std::string text(std::min<uint64_t>(sh.sh_size, 65536), '\0');
        const ssize_t n =
            image_.read_at(sh.sh_offset, text.data(), text.size());
        text.resize(n > 0 ? static_cast<size_t>(n) : 0);
        // A Rust program holds GCC's mark too, from the C start files: the
        // rarer mark wins, in the enumeration's order.
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\0', at);
            if (end == std::string::npos)
                end = text.size();
            const Producer p = search::producer_of(
                std::string_view(text).substr(at, end - at));
            if (static_cast<int>(p) > static_cast<int>(found))
                found = p;
            at = end + 1;
        }
    }
    if (static_cast<int>(found) < static_cast<int>(Producer::rustc) &&
        rust_marked())
        return Producer::rustc;
    return found;
}

} // namespace dirwarp::tool::unpack
