// SPDX-License-Identifier: ISC
//
// section_kind.cpp - section names and flags to kinds of findings.

#include "scan/unpack/elf/sections/section_kind.hpp"

namespace dirwarp::tool::unpack {

using search::Kind;

Kind section_kind(std::string_view name, const GElf_Shdr &sh)
{
    // GCC's LTO objects carry the debug information of the units too,
    // to be linked into the program.
    if (name.starts_with(".debug") || name.starts_with(".zdebug") ||
        name.starts_with(".gnu.debuglto_"))
        return Kind::debug_info;
    if (name.starts_with(".gnu.lto_"))
        return Kind::lto;
    if (name == ".comment" || name == ".GCC.command.line" ||
        name.starts_with(".note"))
        return Kind::comment;
    if (name == ".symtab" || name == ".strtab" || sh.sh_type == SHT_SYMTAB)
        return Kind::symbol;
    if (name == ".dynstr")
        return Kind::dynstr;
    if ((sh.sh_flags & SHF_ALLOC) != 0)
        return Kind::program_data;
    return Kind::data;
}

} // namespace dirwarp::tool::unpack
