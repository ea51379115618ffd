// SPDX-License-Identifier: ISC
//
// environ_map.hpp - the map of BUILD_PATH_PREFIX_MAP as every verb reads it.

#ifndef DIRWARP_TOOL_COMMON_VALUE_ENVIRON_MAP_HPP
#define DIRWARP_TOOL_COMMON_VALUE_ENVIRON_MAP_HPP

#include <dirwarp/map.hpp>

#include <optional>
#include <string_view>

namespace dirwarp::tool {

// The map, or nothing after saying on standard error what is wrong with a
// value the tools refuse.
std::optional<dirwarp::map> environ_map();

// The map of a decoding of value, or nothing after saying why the value
// from source is refused.
std::optional<dirwarp::map> checked_map(dirwarp::result<dirwarp::map> map,
                                        std::string_view value,
                                        const char *source);

} // namespace dirwarp::tool

#endif
