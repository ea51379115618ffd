// SPDX-License-Identifier: ISC
//
// input.hpp - reading a descriptor in large blocks.  Standard input cut
// into records is the stream engine's line_reader (<dirwarp/block_io.hpp>).

#ifndef DIRWARP_TOOL_INPUT_HPP
#define DIRWARP_TOOL_INPUT_HPP

#include <dirwarp/block_io.hpp>

namespace dirwarp::tool {

// Reads what fd has ready, at most size bytes: the tools' read loop, which
// gives the count, 0 at the end of input, or -1 with errno set.
using dirwarp::stream::read_some;

} // namespace dirwarp::tool

#endif
