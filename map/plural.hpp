// SPDX-License-Identifier: ISC
//
// plural.hpp - the "s" of a count in rewrite's reports.

#ifndef DIRWARP_MAP_PLURAL_HPP
#define DIRWARP_MAP_PLURAL_HPP

#include <cstddef>

inline const char *plural(size_t n)
{
    return n == 1 ? "" : "s";
}

#endif
