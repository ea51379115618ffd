// SPDX-License-Identifier: ISC
//
// unpackers.hpp - the table of what scan opens inside a file.

#ifndef DIRWARP_TOOL_SCAN_UNPACK_UNPACKERS_HPP
#define DIRWARP_TOOL_SCAN_UNPACK_UNPACKERS_HPP

#include "scan/examine/unpacker.hpp"

#include <span>

namespace dirwarp::tool::unpack {

// Every unpacker, in the order they bid: "elf", "stream", "external" (a
// compression only a program reads, refused), "archive".  A
// gzip stream of a tar is a "stream", the tar inside it an "archive".
std::span<const examine::Unpacker> unpackers();

} // namespace dirwarp::tool::unpack

#endif
