// SPDX-License-Identifier: ISC
//
// paths_stream.hpp - standard input of apply rewritten by the paths rule.

#ifndef DIRWARP_TOOL_APPLY_PATHS_STREAM_HPP
#define DIRWARP_TOOL_APPLY_PATHS_STREAM_HPP

#include "common/output.hpp"

#include <dirwarp/map.hpp>

namespace dirwarp::tool::apply {

// Every record of standard input, ended by separator, rewritten by the
// paths rule of map into out.  Before each read that may block, the answers
// so far are written.  Returns false with errno set after a read error.
bool apply_paths_stream(const dirwarp::map &map, char separator, Output &out);

} // namespace dirwarp::tool::apply

#endif
