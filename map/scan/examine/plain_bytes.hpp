// SPDX-License-Identifier: ISC
//
// plain_bytes.hpp - bytes searched as they are, when no unpacker opens
// them or none can tell their parts apart.

#ifndef DIRWARP_TOOL_SCAN_EXAMINE_PLAIN_BYTES_HPP
#define DIRWARP_TOOL_SCAN_EXAMINE_PLAIN_BYTES_HPP

#include "scan/examine/examine.hpp"

#include <cstddef>
#include <string_view>

namespace dirwarp::tool::examine {

// Searches source, which chain names, and hands e its findings: by line
// and column when the bytes are text, by offset once a NUL byte shows they
// are not; a failed read is an error after the findings before it.
//   "x\n/b/p/y.c" => text at line 2, column 1
//   "\0/b/p/y.c"  => data at offset 1
void search_bytes(Examiner &e, search::Source &source,
                  const search::Chain &chain);

// The newlines in bytes, counted in one sweep rather than a search per
// line (lines are short): byte counters over runs of 255 bytes, a loop the
// compiler turns into vector instructions.  "a\nb\n" => 2
size_t newlines(std::string_view bytes);

} // namespace dirwarp::tool::examine

#endif
