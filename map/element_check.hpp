// SPDX-License-Identifier: ISC
//
// element_check.hpp - what is almost always a mistake in an element of a
// value that the tools take without a word.

#ifndef DIRWARP_MAP_ELEMENT_CHECK_HPP
#define DIRWARP_MAP_ELEMENT_CHECK_HPP

#include <dirwarp/map.hpp>

#include <cstddef>
#include <string>
#include <string_view>

// One line a warning, "element N "TEXT": what", about the elements from
// first to the last of map, which was decoded from value.
std::string element_warnings(const dirwarp::map &map, std::string_view value,
                             size_t first = 1);

#endif
