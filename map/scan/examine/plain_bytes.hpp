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

// Where a text stands after bytes, which begin at offset: line counts the
// newlines passed, line_start moves to the byte after the last of them.
//   "a\nbc", offset 10, line 1 => line 2, line_start 12
void pass_lines(std::string_view bytes, uint64_t offset, uint64_t &line,
                uint64_t &line_start);

} // namespace dirwarp::tool::examine

#endif
