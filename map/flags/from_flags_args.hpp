// SPDX-License-Identifier: ISC
//
// from_flags_args.hpp - the compiler arguments that from-flags reads.

#ifndef DIRWARP_TOOL_FLAGS_FROM_FLAGS_ARGS_HPP
#define DIRWARP_TOOL_FLAGS_FROM_FLAGS_ARGS_HPP

#include <string>
#include <vector>

namespace dirwarp::tool::flags {

// Every line of standard input, one argument each; the last one need not
// end in a newline.  A read error ends the run with its report.
std::vector<std::string> argument_lines();

} // namespace dirwarp::tool::flags

#endif
