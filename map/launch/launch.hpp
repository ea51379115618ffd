// SPDX-License-Identifier: ISC
//
// launch.hpp - dirwarp-launch [--show] COMPILER ARG...: the compiler run
// with the options for the map added.

#ifndef DIRWARP_TOOL_LAUNCH_LAUNCH_HPP
#define DIRWARP_TOOL_LAUNCH_LAUNCH_HPP

#include <string>
#include <string_view>

namespace dirwarp::tool::launch {

// The whole program: returns only when the compiler is not run (--show,
// --help, an error), with the exit status; otherwise the process becomes
// the compiler.
int launch_main(int argc, char **argv);

// The program found for word as execvp would find it: word itself when it
// holds "/", else the first executable file of that name on PATH; empty
// when there is none.
std::string found_program(std::string_view word);

} // namespace dirwarp::tool::launch

#endif
