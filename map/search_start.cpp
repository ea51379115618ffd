// SPDX-License-Identifier: ISC
//
// search_start.cpp - operands and keys for scan and rewrite.

#include "search_start.hpp"

#include "environ_map.hpp"

#include <string_view>
#include <utility>

// Finds where operands begin in argv, and pairs the environment's map with the search keys built
// from it.
int first_operand(int argc, char **argv, int first)
{
    if (first < argc && std::string_view(argv[first]) == "--")
        return first + 1;
    // A lone "-" counts as an operand; "-x" gives -1.
    if (first < argc && argv[first][0] == '-' && argv[first][1] != '\0')
        return -1;
    return first;
}

std::optional<Sought> sought_from_environ()
{
    auto map = environ_map();
    if (!map)
        return std::nullopt;
    Occurrences keys(*map);
    report_unsought(*map, keys);
    // Moved only now, since the calls above read *map.
    return Sought{std::move(*map), std::move(keys)};
}
