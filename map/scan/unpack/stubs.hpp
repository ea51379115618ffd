// SPDX-License-Identifier: ISC
//
// stubs.hpp - programs that may carry a zip after them (self-extracting
// zips, executable jars): examined as what they are, then the zip's
// members.

#ifndef DIRWARP_TOOL_SCAN_UNPACK_STUBS_HPP
#define DIRWARP_TOOL_SCAN_UNPACK_STUBS_HPP

#include "scan/examine/examine.hpp"

#include <string_view>

namespace dirwarp::tool::unpack {

// An ELF file, then the zip after it if there is one.
void examine_elf_stub(examine::Examiner &e, search::Source &source,
                      search::Chain &chain);

// A PE program (a Windows self-extractor) as bytes, then the zip after it
// if there is one.
void examine_pe_stub(examine::Examiner &e, search::Source &source,
                     search::Chain &chain);

// Whether head begins a script ("#!"), which may run the zip after it.
//   "#!/bin/sh\n..." => true      "# comment" => false
bool script_magic(std::string_view head);

// A script as bytes, then the zip after it if there is one (a shell
// self-extractor, an executable jar).
void examine_script_stub(examine::Examiner &e, search::Source &source,
                         search::Chain &chain);

} // namespace dirwarp::tool::unpack

#endif
