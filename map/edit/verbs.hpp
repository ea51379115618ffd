// SPDX-License-Identifier: ISC
//
// verbs.hpp - the verbs that write, read, check and explain a map value.  Each
// takes the arguments after its own name and returns the exit status.

#ifndef DIRWARP_TOOL_EDIT_VERBS_HPP
#define DIRWARP_TOOL_EDIT_VERBS_HPP

#include "common/output.hpp"

namespace dirwarp::tool::edit {

int add_verb(int argc, char **argv, Output &out);
int list_verb(int argc, char **argv, Output &out);
int explain_verb(int argc, char **argv, Output &out);
int remove_verb(int argc, char **argv, Output &out);
int check_verb(int argc, char **argv, Output &out);

} // namespace dirwarp::tool::edit

#endif
