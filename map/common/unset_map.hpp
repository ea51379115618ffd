// SPDX-License-Identifier: ISC
//
// unset_map.hpp - the warning of the verbs that have nothing to do
// without a map.

#ifndef DIRWARP_TOOL_UNSET_MAP_HPP
#define DIRWARP_TOOL_UNSET_MAP_HPP

#include <dirwarp/map.hpp>

namespace dirwarp::tool {

// Says on standard error when map is unset or empty, so that a run that
// prints nothing is not taken for one that found nothing to print.
void warn_if_no_elements(const dirwarp::map &map);

} // namespace dirwarp::tool

#endif
