// SPDX-License-Identifier: ISC
//
// verbs.hpp - the verb that joins scan's JSON Lines reports into one
// report.  It takes the arguments after its own name and returns the exit
// status.

#ifndef DIRWARP_TOOL_REPORT_VERBS_HPP
#define DIRWARP_TOOL_REPORT_VERBS_HPP

#include "common/output.hpp"

namespace dirwarp::tool::report_verb {

int report_verb(int argc, char **argv, Output &out);

} // namespace dirwarp::tool::report_verb

#endif
