// SPDX-License-Identifier: ISC
//
// verbs.hpp - the verbs that undo a map: the names a name came from, and the
// debuggers' rules, as commands and as editors' settings.  Each takes the
// arguments after its own name and returns the exit status.

#ifndef DIRWARP_TOOL_DEBUG_VERBS_HPP
#define DIRWARP_TOOL_DEBUG_VERBS_HPP

#include "common/output.hpp"

namespace dirwarp::tool::debug {

int unmap_verb(int argc, char **argv, Output &out);
int gdb_verb(int argc, char **argv, Output &out);
int lldb_verb(int argc, char **argv, Output &out);
int export_verb(int argc, char **argv, Output &out);

} // namespace dirwarp::tool::debug

#endif
