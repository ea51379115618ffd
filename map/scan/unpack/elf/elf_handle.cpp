// SPDX-License-Identifier: ISC
//
// elf_handle.cpp - libelf's last failure as text.

#include "scan/unpack/elf/elf_handle.hpp"

namespace dirwarp::tool::unpack {

std::string elf_failure(const char *what)
{
    const char *why = elf_errmsg(-1);
    return std::string(what) + ": " + (why != nullptr ? why : "bad ELF data");
}

} // namespace dirwarp::tool::unpack
