// SPDX-License-Identifier: ISC
//
// producer.hpp - which compiler made an ELF file, as far as the file's own
// marks tell, for the hint of a hit outside its debug information.

#ifndef DIRWARP_TOOL_SCAN_UNPACK_ELF_SECTIONS_PRODUCER_HPP
#define DIRWARP_TOOL_SCAN_UNPACK_ELF_SECTIONS_PRODUCER_HPP

#include "scan/unpack/elf/elf_image.hpp"
#include "search/finding.hpp"

#include <libelf.h>

#include <cstddef>
#include <optional>

namespace dirwarp::tool::unpack {

// The bytes of a section looked through for Rust's marks at most.
constexpr size_t rust_marks_reach = size_t{4} << 20;

class FileProducer {
  public:
    // elf in image, names the index of its section names.
    FileProducer(Elf *elf, size_t names, const ElfImage &image)
        : elf_(elf), names_(names), image_(image)
    {
    }

    // Go, by its build notes and tables; rustc, by a mark in .comment or,
    // as older ones write none, by the names of its run-time (symbols, the
    // standard library's own source names in .rodata, in the first
    // rust_marks_reach bytes of each); clang or GCC by .comment; looked
    // for when first asked, so that a file with no finding costs nothing.
    search::Producer get();

  private:
    [[nodiscard]] search::Producer look() const;
    [[nodiscard]] bool rust_marked() const;

    Elf *elf_;
    size_t names_;
    const ElfImage &image_;
    std::optional<search::Producer> known_;
};

} // namespace dirwarp::tool::unpack

#endif
