// SPDX-License-Identifier: ISC
//
// list.cpp - dirwarp-map list: the pairs of the value in value order.

#include "common/environ_map.hpp"
#include "common/messages.hpp"
#include "edit/verbs.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace dirwarp::tool::edit {

int list_verb(int argc, char ** /*argv*/, Output &out)
{
    if (argc != 0)
        return usage_error("list takes no arguments");
    const auto map = environ_map();
    if (!map)
        return EXIT_FAILURE;
    // An empty list alone would not tell an unset variable from an empty
    // one, and a variable the shell did not export reads as unset.
    if (!map->is_set())
        fputs("BUILD_PATH_PREFIX_MAP is not set\n", stderr);
    for (size_t i = 1; i <= map->size(); ++i) {
        const dirwarp::pair p = map->at(i);
        out.put("element " + std::to_string(i) + ": replacement " +
                dirwarp::quote(p.replacement) + ", source " +
                dirwarp::quote(p.source) + "\n");
    }
    return EXIT_SUCCESS;
}

} // namespace dirwarp::tool::edit
