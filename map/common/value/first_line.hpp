// SPDX-License-Identifier: ISC
//
// first_line.hpp - the first line of standard input, as dirwarp-strings'
// stdin mode reads its map.

#ifndef DIRWARP_TOOL_COMMON_VALUE_FIRST_LINE_HPP
#define DIRWARP_TOOL_COMMON_VALUE_FIRST_LINE_HPP

#include <string>

namespace dirwarp::tool {

// The bytes of standard input up to its first newline, or all of them
// when none comes; nothing after that line is read more than a block
// ahead.  A read error ends the run with its report.
std::string first_line();

} // namespace dirwarp::tool

#endif
