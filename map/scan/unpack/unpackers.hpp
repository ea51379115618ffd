// SPDX-License-Identifier: ISC
//
// unpackers.hpp - the table of what scan opens inside a file.

#ifndef DIRWARP_TOOL_SCAN_UNPACK_UNPACKERS_HPP
#define DIRWARP_TOOL_SCAN_UNPACK_UNPACKERS_HPP

#include "scan/examine/unpacker.hpp"

#include "scan/examine/examine.hpp"

#include <span>
#include <string_view>

namespace dirwarp::tool::unpack {

// Every unpacker, in the order they bid: "elf", "stream", "external" (a
// compression only a program reads, refused), "archive".  A
// gzip stream of a tar is a "stream", the tar inside it an "archive".
std::span<const examine::Unpacker> unpackers();

// Searches the target of the symbolic link chain names, as what the link
// holds: found in a directory as a link in an archive is.
//   "t/lib.so", "/b/p/lib.so.1" => data at symlink@0
void search_link_target(examine::Examiner &e, const search::Chain &chain,
                        std::string_view target);

} // namespace dirwarp::tool::unpack

#endif
