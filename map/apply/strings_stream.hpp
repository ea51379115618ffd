// SPDX-License-Identifier: ISC
//
// strings_stream.hpp - standard input of apply rewritten by the strings
// rule on dirwarp-strings' own stream.

#ifndef DIRWARP_TOOL_APPLY_STRINGS_STREAM_HPP
#define DIRWARP_TOOL_APPLY_STRINGS_STREAM_HPP

#include <dirwarp/map.hpp>

namespace dirwarp::tool::apply {

// Every record of standard input, ended by separator, rewritten by the
// strings rule of map and written to standard output.  Before each read
// that may block, the answers so far are written.  Returns false with errno
// set after a read error, once the answers before it are out; a write
// error or a lack of storage ends the run with its report.
bool apply_strings_stream(const dirwarp::map &map, char separator);

} // namespace dirwarp::tool::apply

#endif
