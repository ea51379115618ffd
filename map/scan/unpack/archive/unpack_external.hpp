// SPDX-License-Identifier: ISC
//
// unpack_external.hpp - compressions only an external program reads,
// refused by name: nothing is run on a file's behalf.

#ifndef DIRWARP_TOOL_SCAN_UNPACK_ARCHIVE_UNPACK_EXTERNAL_HPP
#define DIRWARP_TOOL_SCAN_UNPACK_ARCHIVE_UNPACK_EXTERNAL_HPP

#include "scan/examine/examine.hpp"

namespace dirwarp::tool::unpack {

// The error that source, beginning with lzop's, lrzip's or grzip's
// signature, is not read:
//   an lzop file => "lzop compression needs an external program, which
//                    scan does not run"
void refuse_external(examine::Examiner &e, search::Source &source,
                     search::Chain &chain);

} // namespace dirwarp::tool::unpack

#endif
