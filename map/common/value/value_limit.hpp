// SPDX-License-Identifier: ISC
//
// value_limit.hpp - how long a value the environment can carry.

#ifndef DIRWARP_TOOL_COMMON_VALUE_VALUE_LIMIT_HPP
#define DIRWARP_TOOL_COMMON_VALUE_VALUE_LIMIT_HPP

#include <cstddef>
#include <string>

namespace dirwarp::tool {

// The longest value that BUILD_PATH_PREFIX_MAP can hold when a program is
// started with it.
size_t longest_value();

// A warning for a value of size bytes that no program can be started
// with, or an empty text when it fits.
std::string too_long(size_t size);

} // namespace dirwarp::tool

#endif
