// SPDX-License-Identifier: ISC
//
// unmap.cpp - dirwarp-map unmap NAME...: for a name as it appears in what
// a build made, the names it may have been rewritten from.

#include "common/exit_status.hpp"
#include "common/messages.hpp"
#include "common/value/environ_map.hpp"
#include "common/value/map_warnings.hpp"
#include "debug/origins.hpp"
#include "debug/verbs.hpp"

#include <string>

namespace dirwarp::tool::debug {

namespace {

// Which tools rewrite the origin into the name, when not both.
const char *only(const Origin &o)
{
    if (o.strings && o.paths)
        return "";
    return o.strings ? ", dirwarp-strings only" : ", dirwarp-paths only";
}

} // namespace

int unmap_verb(int argc, char **argv, Output &out)
{
    if (argc == 0)
        return usage_error("unmap needs at least one NAME");
    const auto map = environ_map();
    if (!map)
        return refused_status();
    warn_if_no_elements(*map);
    for (int i = 0; i < argc; ++i) {
        std::string text = dirwarp::quote(argv[i]) + "\n";
        const std::vector<Origin> all = origins(*map, argv[i]);
        if (all.empty())
            text += "  not produced by this map\n";
        for (const Origin &o : all)
            text += "  " + dirwarp::quote(o.name) + ", by element " +
                    std::to_string(o.element) + only(o) + "\n";
        out.put(text);
    }
    return success_status;
}

} // namespace dirwarp::tool::debug
