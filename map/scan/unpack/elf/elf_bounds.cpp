// SPDX-License-Identifier: ISC
//
// elf_bounds.cpp - section headers and sections checked against the size
// of the file.

#include "scan/unpack/elf/elf_bounds.hpp"

#include "scan/unpack/elf/elf_handle.hpp"

#include <gelf.h>

#include <algorithm>

namespace dirwarp::tool::unpack {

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
