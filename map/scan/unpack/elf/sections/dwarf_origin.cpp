// SPDX-License-Identifier: ISC
//
// dwarf_origin.cpp - the strings each compilation unit holds, matched
// against the leaked names.  Only asked for when a debug section has a hit,
// the search of the section bytes being the cheap part.

#include "scan/unpack/elf/sections/dwarf_origin.hpp"

#include <dwarf.h>
#include <elfutils/libdw.h>

#include <algorithm>
#include <memory>
#include <string>

namespace dirwarp::tool::unpack {

using search::Finding;
using search::Kind;

namespace {

struct Held {
    // cppcheck-suppress unusedStructMember
    std::string cu;
    // cppcheck-suppress unusedStructMember
    const char *attribute;
    std::string text;
};

struct End {
    void operator()(Dwarf *d) const { dwarf_end(d); }
};

void unit_strings(Dwarf_Die &cu, std::vector<Held> &held)
{
    const char *name = dwarf_diename(&cu);
    const std::string unit = name != nullptr ? name : "";
    const auto add = [&](const char *attribute, const char *text) {
        if (text != nullptr)
            held.push_back({unit, attribute, text});
    };
    for (const auto &[at, attribute] :
         {std::pair{DW_AT_comp_dir, "DW_AT_comp_dir"},
          std::pair{DW_AT_name, "DW_AT_name"}}) {
        Dwarf_Attribute a;
        if (dwarf_attr(&cu, at, &a) != nullptr)
            add(attribute, dwarf_formstring(&a));
    }
    Dwarf_Files *files = nullptr;
    size_t count = 0;
    if (dwarf_getsrcfiles(&cu, &files, &count) == 0) {
        const char *const *dirs = nullptr;
        size_t ndirs = 0;
        if (dwarf_getsrcdirs(files, &dirs, &ndirs) == 0)
            for (size_t i = 0; i < ndirs; ++i)
                add("line-table directory", dirs[i]);
        for (size_t i = 0; i < count; ++i)
            add("line-table file", dwarf_filesrc(files, i, nullptr, nullptr));
    }
    // Last: the producer holds the switches, prefix maps included, which
    // name the very prefixes.
    Dwarf_Attribute a;
    if (dwarf_attr(&cu, DW_AT_producer, &a) != nullptr)
        add("DW_AT_producer", dwarf_formstring(&a));
}

} // namespace

void name_origins(Elf *elf, std::vector<Finding> &findings)
{
    const std::unique_ptr<Dwarf, End> dwarf(
        dwarf_begin_elf(elf, DWARF_C_READ, nullptr));
    if (!dwarf)
        return;
    std::vector<Held> held;
    Dwarf_Off offset = 0;
    Dwarf_Off next = 0;
    size_t header = 0;
    while (dwarf_nextcu(dwarf.get(), offset, &next, &header, nullptr, nullptr,
                        nullptr) == 0) {
        Dwarf_Die cu;
        if (dwarf_offdie(dwarf.get(), offset + header, &cu) != nullptr)
            unit_strings(cu, held);
        offset = next;
    }
    for (Finding &f : findings) {
        if (f.kind != Kind::debug_info)
            continue;
        const auto h =
            std::find_if(held.begin(), held.end(), [&](const Held &x) {
                return x.text.find(f.text) != std::string::npos;
            });
        if (h != held.end()) {
            f.cu = h->cu;
            f.attribute = h->attribute;
        }
    }
}

} // namespace dirwarp::tool::unpack
