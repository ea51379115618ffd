// SPDX-License-Identifier: ISC
//
// environ_map.hpp - the map of BUILD_PATH_PREFIX_MAP as every verb reads it.

#ifndef DIRWARP_MAP_ENVIRON_MAP_HPP
#define DIRWARP_MAP_ENVIRON_MAP_HPP

#include <dirwarp/map.hpp>

#include <optional>

// The map, or nothing after saying on standard error what is wrong with a
// value the tools refuse.
std::optional<dirwarp::map> environ_map();

#endif
