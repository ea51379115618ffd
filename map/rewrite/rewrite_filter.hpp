// SPDX-License-Identifier: ISC
//
// rewrite_filter.hpp - rewrite with no file: standard input to standard
// output.

#ifndef DIRWARP_TOOL_REWRITE_REWRITE_FILTER_HPP
#define DIRWARP_TOOL_REWRITE_REWRITE_FILTER_HPP

#include "search/occurrences.hpp"

#include <string_view>
#include <vector>

namespace dirwarp::tool::rewrite {

// Standard input replaced to standard output, whatever bytes it holds (a
// filter has no file to leave as it was); the exit status.
int rewrite_stdin(const search::Occurrences &keys,
                  const std::vector<std::string_view> &replacement,
                  std::vector<char> &buffer);

} // namespace dirwarp::tool::rewrite

#endif
