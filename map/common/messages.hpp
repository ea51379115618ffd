// SPDX-License-Identifier: ISC
//
// messages.hpp - how dirwarp-map reports what stops a command or a run.

#ifndef DIRWARP_TOOL_MESSAGES_HPP
#define DIRWARP_TOOL_MESSAGES_HPP

#include <string>

namespace dirwarp::tool {

// Prints message, what was wrong with the command line, and where to read
// the usage, on standard error; the status of a usage error.
int usage_error(const std::string &message);

// Reports text in the error-report form (the text, ": ", what errno says)
// and ends the process at once with the failure status: 1, or what a verb
// has chosen.
[[noreturn]] void fatal(const char *text);

// Makes status the failure status, for verbs whose status 1 means
// something other than a failure (scan's "found").
void set_failure_status(int status);

// Set up once at the start: a closed pipe shows up as a write error rather
// than a signal, and storage running out ends the run with its report.
void start_up();

} // namespace dirwarp::tool

#endif
