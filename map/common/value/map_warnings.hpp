// SPDX-License-Identifier: ISC
//
// map_warnings.hpp - what dirwarp-map says of a map that holds nothing.

#ifndef DIRWARP_TOOL_COMMON_VALUE_MAP_WARNINGS_HPP
#define DIRWARP_TOOL_COMMON_VALUE_MAP_WARNINGS_HPP

#include <dirwarp/map.hpp>

#include <string>

namespace dirwarp::tool {

// That the variable is not set, and with why_unset why a variable that
// seems set may read as unset:
//   false => "BUILD_PATH_PREFIX_MAP is not set"
//   true  => "BUILD_PATH_PREFIX_MAP is not set (a shell variable that is
//             not exported reads as unset too)"
std::string not_set(bool why_unset);

// Warns on standard error when map is unset or empty, so that a run that
// prints nothing is not taken for one that found nothing to print.
void warn_if_no_elements(const dirwarp::map &map);

} // namespace dirwarp::tool

#endif
