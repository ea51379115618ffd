// SPDX-License-Identifier: ISC
//
// verbs.hpp - the verbs that run in dirwarp-map-audit.so, as the verb
// table sees them: each loads the module and runs there.  Each takes the
// arguments after its own name and returns the exit status.

#ifndef DIRWARP_TOOL_AUDIT_VERBS_HPP
#define DIRWARP_TOOL_AUDIT_VERBS_HPP

#include "common/output.hpp"

namespace dirwarp::tool::audit {

int scan_verb(int argc, char **argv, Output &out);
int exec_verb(int argc, char **argv, Output &out);

} // namespace dirwarp::tool::audit

#endif
