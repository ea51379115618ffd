// SPDX-License-Identifier: ISC
//
// verbs.hpp - the verb that rewrites names by a map.  Each takes the arguments
// after its own name and returns the exit status.

#ifndef DIRWARP_TOOL_APPLY_VERBS_HPP
#define DIRWARP_TOOL_APPLY_VERBS_HPP

#include "common/output.hpp"

namespace dirwarp::tool::apply {

int apply_verb(int argc, char **argv, Output &out);

} // namespace dirwarp::tool::apply

#endif
