// SPDX-License-Identifier: ISC
//
// add.cpp - dirwarp-map add NEW OLD [NEW OLD]...: the value with one element
// per pair appended, each side escaped so that any bytes round-trip.

#include "environ_map.hpp"
#include "verbs.hpp"

#include <cstdlib>
#include <string>

int add_verb(int argc, char **argv, Output &out)
{
    if (argc == 0 || argc % 2 != 0)
        return usage_error();
    if (!environ_map())
        return EXIT_FAILURE;
    const char *value = getenv("BUILD_PATH_PREFIX_MAP");
    std::string result = value != nullptr ? value : "";
    for (int i = 0; i + 1 < argc; i += 2) {
        if (!result.empty())
            result += ':';
        result += dirwarp::encode_side(argv[i]) + "=" +
                  dirwarp::encode_side(argv[i + 1]);
    }
    out.put(result + "\n");
    return EXIT_SUCCESS;
}
