// SPDX-License-Identifier: ISC
//
// members_in_turn.hpp - an archive's members read by the thread that
// examines them.

#ifndef DIRWARP_TOOL_SCAN_UNPACK_MEMBERS_IN_TURN_HPP
#define DIRWARP_TOOL_SCAN_UNPACK_MEMBERS_IN_TURN_HPP

#include "scan/unpack/members.hpp"

#include <archive.h>

#include <cstdint>
#include <memory>
#include <string>

namespace dirwarp::tool::unpack {

// The members of a, open and at its start, which container names; limit
// bytes of each at most.
std::unique_ptr<Members> members_in_turn(archive *a, std::string container,
                                         uint64_t limit);

} // namespace dirwarp::tool::unpack

#endif
