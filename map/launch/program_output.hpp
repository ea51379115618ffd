// SPDX-License-Identifier: ISC
//
// program_output.hpp - what a program writes on one of its two output
// streams, for the few questions the launcher asks a compiler.

#ifndef DIRWARP_TOOL_LAUNCH_PROGRAM_OUTPUT_HPP
#define DIRWARP_TOOL_LAUNCH_PROGRAM_OUTPUT_HPP

#include <optional>
#include <string>
#include <vector>

namespace dirwarp::tool::launch {

enum class Stream { out, err };

// The first 64 KiB the program argv[0] writes on stream, run with standard
// input from /dev/null and the other stream thrown away; nothing when it
// cannot be started or does not end with status 0.
std::optional<std::string> program_output(const std::vector<std::string> &argv,
                                          Stream stream);

} // namespace dirwarp::tool::launch

#endif
