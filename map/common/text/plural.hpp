// SPDX-License-Identifier: ISC
//
// plural.hpp - the "s" of a count in rewrite's reports.

#ifndef DIRWARP_TOOL_COMMON_TEXT_PLURAL_HPP
#define DIRWARP_TOOL_COMMON_TEXT_PLURAL_HPP

#include <cstddef>

namespace dirwarp::tool {

inline const char *plural(size_t n)
{
    return n == 1 ? "" : "s";
}

} // namespace dirwarp::tool

#endif
