// SPDX-License-Identifier: ISC
//
// runpaths.cpp - the run path entries read from the dynamic sections.

#include "scan/unpack/elf/sections/runpaths.hpp"

#include <gelf.h>

#include <cstring>

namespace dirwarp::tool::unpack {

Runpaths runpaths(Elf *elf)
{
    Runpaths r;
    for (Elf_Scn *scn = nullptr; (scn = elf_nextscn(elf, scn)) != nullptr;) {
        GElf_Shdr sh;
        if (gelf_getshdr(scn, &sh) == nullptr || sh.sh_type != SHT_DYNAMIC)
            continue;
        Elf_Data *data = elf_getdata(scn, nullptr);
        if (data == nullptr || sh.sh_entsize == 0)
            continue;
        r.strings = sh.sh_link;
        for (size_t i = 0; i < sh.sh_size / sh.sh_entsize; ++i) {
            GElf_Dyn dyn;
            if (gelf_getdyn(data, static_cast<int>(i), &dyn) == nullptr)
                break;
            if (dyn.d_tag == DT_RPATH || dyn.d_tag == DT_RUNPATH)
                r.offsets.push_back(dyn.d_un.d_val);
        }
    }
    return r;
}

Ranges Runpaths::in(size_t section, std::string_view bytes) const
{
    Ranges ranges;
    if (section == strings)
        for (const uint64_t at : offsets)
            if (at < bytes.size())
                ranges.emplace_back(
                    at, at + strnlen(bytes.data() + at, bytes.size() - at));
    return ranges;
}

} // namespace dirwarp::tool::unpack
