// SPDX-License-Identifier: ISC
//
// run_command.hpp - the build's command run to its end.

#ifndef DIRWARP_TOOL_EXEC_RUN_COMMAND_HPP
#define DIRWARP_TOOL_EXEC_RUN_COMMAND_HPP

#include <span>

namespace dirwarp::tool::exec {

// Runs argv (found on PATH as execvp finds it) in this environment and
// returns its status as a shell gives it: its exit status, 128 + the
// signal that ended it, 127 when it is not found, 126 when it cannot be
// run.  While it runs, the interrupts of the terminal are left to it and
// SIGTERM and SIGHUP are handed on to it.
int run_command(std::span<char *const> argv);

} // namespace dirwarp::tool::exec

#endif
