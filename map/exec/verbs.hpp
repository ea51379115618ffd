// SPDX-License-Identifier: ISC
//
// verbs.hpp - exec: a whole build run with the map and the launcher.

#ifndef DIRWARP_TOOL_EXEC_VERBS_HPP
#define DIRWARP_TOOL_EXEC_VERBS_HPP

#include "common/output.hpp"

namespace dirwarp::tool::exec {

int exec_verb(int argc, char **argv, Output &out);

} // namespace dirwarp::tool::exec

#endif
