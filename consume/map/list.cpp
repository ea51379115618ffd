// SPDX-License-Identifier: ISC
//
// list.cpp - dirwarp-map list: the pairs of the value in value order.

#include "environ_map.hpp"
#include "verbs.hpp"

#include <cstdlib>
#include <string>

int list_verb(int argc, char ** /*argv*/, Output &out)
{
    if (argc != 0)
        return usage_error();
    const auto map = environ_map();
    if (!map)
        return EXIT_FAILURE;
    for (size_t i = 1; i <= map->size(); ++i) {
        const dirwarp::pair p = map->at(i);
        out.put("element " + std::to_string(i) + ": replacement " +
                dirwarp::quote(p.replacement) + ", source " +
                dirwarp::quote(p.source) + "\n");
    }
    return EXIT_SUCCESS;
}
