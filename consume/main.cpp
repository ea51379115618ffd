// SPDX-License-Identifier: ISC
//
// dirwarp-strings - rewrite names by byte-string prefixes from
// BUILD_PATH_PREFIX_MAP, or from the first line of standard input.

#include "dirwarp.hpp"

#include <dirwarp/prefix_map.hpp>

int main(int argc, char **argv)
{
    return dirwarp::prefix_map_detail::run_main(
        dirwarp::prefix_map_parse, dirwarp::prefix_map_parse_rules, argc, argv);
}
