// SPDX-License-Identifier: ISC
//
// exit_status.hpp - what dirwarp-map's exit status says, verb by verb, in
// one table; --help and dirwarp-map(1)'s EXIT STATUS say the same.

#ifndef DIRWARP_TOOL_EXIT_STATUS_HPP
#define DIRWARP_TOOL_EXIT_STATUS_HPP

#include <span>
#include <string_view>

namespace dirwarp::tool {

// Done, or help, or --version; for scan, nothing found.
inline constexpr int success_status = 0;

// What was wrong with the command line: no verb, an unknown one, an
// unknown option, the wrong arguments.
inline constexpr int usage_status = 2;

struct VerbStatus {
    std::string_view verb;
    // What the verb is given refused: the map value, a value the output
    // format cannot carry, the compiler arguments of from-flags.
    int refused;
    // A run that could not go on: standard input or output that failed,
    // storage that ran out.
    int stopped;
    // What the verb was asked to find was found: warnings, an occurrence;
    // 0 for a verb that reports nothing by its status.
    int found;
};

// Every verb's row, in the order of --help.
std::span<const VerbStatus> verb_statuses();

// The row of verb, or nothing for a name that is no verb:
//   "scan" => {"scan", 2, 2, 1}
const VerbStatus *statuses_of(std::string_view verb);

// Makes verb's row the one the three below read: main does so before it
// runs the verb.  Until then, and for a name that is no verb, the row is
// {"", 1, 1, 1}.
void enter_verb(std::string_view verb);

// The status of a run whose map value, or other input, is refused.
int refused_status();

// The status of a run that could not go on (fatal()).
int stopped_status();

// The status of a run that found what it looks for.
int found_status();

} // namespace dirwarp::tool

#endif
