// SPDX-License-Identifier: ISC
//
// explain.cpp - dirwarp-map explain NAME...: what each tool prints for a
// name, and which element decided.

#include "environ_map.hpp"
#include "verbs.hpp"

#include <cstdlib>
#include <string>

namespace {

// "by element N" or "no element matched".
std::string decided_by(size_t element)
{
    return element == 0 ? "no element matched"
                        : "by element " + std::to_string(element);
}

std::string explained(const char *tool, const dirwarp::rewritten &r)
{
    return std::string("  ") + tool + ": " + dirwarp::quote(r.str()) + ", " +
           decided_by(r.element) + "\n";
}

} // namespace

int explain_verb(int argc, char **argv, Output &out)
{
    if (argc == 0)
        return usage_error();
    const auto map = environ_map();
    if (!map)
        return EXIT_FAILURE;
    for (int i = 0; i < argc; ++i) {
        const std::string_view name = argv[i];
        out.put(dirwarp::quote(name) + "\n" +
                explained("dirwarp-strings", map->strings(name)) +
                explained("dirwarp-paths", map->paths(name)));
    }
    return EXIT_SUCCESS;
}
