// SPDX-License-Identifier: ISC
//
// said.hpp - what a container says of a member rather than holds in it (a
// link's target, a package header), searched as data of its own.

#ifndef DIRWARP_TOOL_SCAN_UNPACK_ARCHIVE_SAID_HPP
#define DIRWARP_TOOL_SCAN_UNPACK_ARCHIVE_SAID_HPP

#include "scan/examine/examine.hpp"

#include <string_view>

namespace dirwarp::tool::unpack {

// Searches bytes, which chain's container says about what chain names,
// and hands e each finding as data at its offset, where naming what the
// bytes are.
//   "/b/p/lib.so", where "symlink" => data at symlink@0
void search_said(examine::Examiner &e, const search::Chain &chain,
                 std::string_view where, std::string_view bytes);

} // namespace dirwarp::tool::unpack

#endif
