// SPDX-License-Identifier: ISC
//
// verbs.hpp - the verbs between a map and compiler options.  Each takes the
// arguments after its own name and returns the exit status.

#ifndef DIRWARP_TOOL_FLAGS_VERBS_HPP
#define DIRWARP_TOOL_FLAGS_VERBS_HPP

#include "common/output.hpp"

namespace dirwarp::tool::flags {

int flags_verb(int argc, char **argv, Output &out);
int from_flags_verb(int argc, char **argv, Output &out);

} // namespace dirwarp::tool::flags

#endif
