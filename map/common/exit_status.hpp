// SPDX-License-Identifier: ISC
//
// exit_status.hpp - what dirwarp-map's exit status says, verb by verb, in
// one table; --help and dirwarp-map(1)'s EXIT STATUS say the same.

#ifndef DIRWARP_TOOL_EXIT_STATUS_HPP
#define DIRWARP_TOOL_EXIT_STATUS_HPP

#include <string_view>

namespace dirwarp::tool {

// Done, or help, or --version; for scan, nothing found.
inline constexpr int success_status = 0;

// What was wrong with the command line: no verb, an unknown one, an
// unknown option, the wrong arguments.
inline constexpr int usage_status = 2;

// Makes verb's row of the table the one the three below read: main does
// so before it runs the verb.  Until then, and for a name that is no verb,
// each of them is 1:
//   enter_verb("scan")   => refused_status() 2, stopped_status() 2,
//                           found_status() 1
//   enter_verb("export") => refused_status() 2, stopped_status() 1
void enter_verb(std::string_view verb);

// The status of a run whose map value, or other input, is refused.
int refused_status();

// The status of a run that could not go on (fatal()).
int stopped_status();

// The status of a run that found what it looks for.
int found_status();

} // namespace dirwarp::tool

#endif
