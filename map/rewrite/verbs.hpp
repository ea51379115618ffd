// SPDX-License-Identifier: ISC
//
// verbs.hpp - the verb that replaces source prefixes in files.  Each takes the
// arguments after its own name and returns the exit status.

#ifndef DIRWARP_TOOL_REWRITE_VERBS_HPP
#define DIRWARP_TOOL_REWRITE_VERBS_HPP

#include "common/output.hpp"

namespace dirwarp::tool::rewrite {

int rewrite_verb(int argc, char **argv, Output &out);

} // namespace dirwarp::tool::rewrite

#endif
