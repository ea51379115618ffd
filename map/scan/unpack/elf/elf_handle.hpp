// SPDX-License-Identifier: ISC
//
// elf_handle.hpp - a libelf descriptor that ends itself, and libelf's last
// failure as text.

#ifndef DIRWARP_TOOL_SCAN_UNPACK_ELF_ELF_HANDLE_HPP
#define DIRWARP_TOOL_SCAN_UNPACK_ELF_ELF_HANDLE_HPP

#include <libelf.h>

#include <memory>
#include <string>

namespace dirwarp::tool::unpack {

struct ElfEnd {
    void operator()(Elf *elf) const { elf_end(elf); }
};
using ElfPtr = std::unique_ptr<Elf, ElfEnd>;

// what, then why libelf failed last.
//   "failed to read" => "failed to read: invalid section header"
std::string elf_failure(const char *what);

} // namespace dirwarp::tool::unpack

#endif
