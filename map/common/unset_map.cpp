// SPDX-License-Identifier: ISC
//
// unset_map.cpp - the warning about a map with no elements.

#include "common/unset_map.hpp"

#include <cstdio>

namespace dirwarp::tool {

void warn_if_no_elements(const dirwarp::map &map)
{
    if (!map.is_set())
        fputs("dirwarp-map: warning: BUILD_PATH_PREFIX_MAP is not set (a "
              "shell variable that is not exported reads as unset too)\n",
              stderr);
    else if (map.size() == 0)
        fputs("dirwarp-map: warning: BUILD_PATH_PREFIX_MAP has no elements\n",
              stderr);
}

} // namespace dirwarp::tool
