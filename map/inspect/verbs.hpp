// SPDX-License-Identifier: ISC
//
// verbs.hpp - the verbs that run in dirwarp-map-inspect.so, as the verb
// table sees them: each loads the module and runs there.  Each takes the
// arguments after its own name and returns the exit status.

#ifndef DIRWARP_TOOL_INSPECT_VERBS_HPP
#define DIRWARP_TOOL_INSPECT_VERBS_HPP

#include "common/output.hpp"

namespace dirwarp::tool::inspect {

int scan_verb(int argc, char **argv, Output &out);
int exec_verb(int argc, char **argv, Output &out);

} // namespace dirwarp::tool::inspect

#endif
