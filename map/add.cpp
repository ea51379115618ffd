// SPDX-License-Identifier: ISC
//
// add.cpp - dirwarp-map add [--empty] NEW OLD [NEW OLD]...: the value with
// one element per pair appended, each side escaped so that any bytes
// round-trip.

#include "environ_map.hpp"
#include "value_limit.hpp"
#include "verbs.hpp"

#include <dirwarp/map_format.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

int add_verb(int argc, char **argv, Output &out)
{
    const bool empty = argc > 0 && std::string_view(argv[0]) == "--empty";
    if (empty) {
        --argc;
        ++argv;
    }
    if (argc == 0 || argc % 2 != 0)
        return usage_error("add takes NEW OLD pairs: " + std::to_string(argc) +
                           (argc == 1 ? " prefix given" : " prefixes given"));
    std::string result;
    if (!empty) {
        if (!environ_map())
            return EXIT_FAILURE;
        const char *value = dirwarp::environ_value();
        result = value != nullptr ? value : "";
    }
    for (int i = 0; i + 1 < argc; i += 2) {
        if (!result.empty())
            result += ':';
        result += dirwarp::encode_side(argv[i]) + "=" +
                  dirwarp::encode_side(argv[i + 1]);
    }
    out.put(result + "\n");
    if (const std::string warning = too_long(result.size()); !warning.empty())
        fprintf(stderr, "warning: %s\n", warning.c_str());
    return EXIT_SUCCESS;
}
