// SPDX-License-Identifier: ISC
//
// members_ahead.hpp - an archive's members read by a thread of their own,
// ahead of the examination.

#ifndef DIRWARP_TOOL_SCAN_UNPACK_MEMBERS_AHEAD_HPP
#define DIRWARP_TOOL_SCAN_UNPACK_MEMBERS_AHEAD_HPP

#include "scan/unpack/members.hpp"

#include <archive.h>

#include <cstdint>
#include <memory>
#include <string>

namespace dirwarp::tool::unpack {

// The members of a, open and at its start, which container names, read
// ahead; limit bytes of each at most.  None when no thread could be
// started.  a is the reader's alone until they are destroyed.
std::unique_ptr<Members> members_ahead(archive *a, std::string container,
                                       uint64_t limit);

} // namespace dirwarp::tool::unpack

#endif
