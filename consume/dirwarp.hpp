// SPDX-License-Identifier: ISC
//
// dirwarp.hpp - the map value parser of dirwarp-strings.

#ifndef DIRWARP_DIRWARP_HPP
#define DIRWARP_DIRWARP_HPP

#include <dirwarp/prefix_map.hpp>

namespace dirwarp {

int prefix_map_parse_unquote(char *src);
int prefix_map_parse1(prefix_map **map_head, char *arg);
int prefix_map_parse(prefix_map **map_head, const char *arg);

} // namespace dirwarp

#endif
