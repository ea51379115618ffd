// SPDX-License-Identifier: ISC
//
// export.cpp - dirwarp-map export --format=json: the map as a JSON array of
// {"source": ..., "replacement": ...} objects in map order, for tools and
// editor settings that take the pairs rather than the value.

#include "common/environ_map.hpp"
#include "common/exit_status.hpp"
#include "common/json.hpp"
#include "common/map_warnings.hpp"
#include "common/messages.hpp"
#include "edit/verbs.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace dirwarp::tool::edit {

int export_verb(int argc, char **argv, Output &out)
{
    if (argc != 1 || std::string_view(argv[0]) != "--format=json")
        return usage_error("export takes --format=json");
    const auto map = environ_map();
    if (!map)
        return refused_status();
    warn_if_no_elements(*map);
    std::string text = "[";
    for (size_t i = 1; i <= map->size(); ++i) {
        const dirwarp::pair p = map->at(i);
        const std::optional<std::string> source = json_string(p.source);
        const std::optional<std::string> replacement =
            json_string(p.replacement);
        if (!source || !replacement) {
            say({.named = true,
                 .about = "export",
                 .text = "element " + std::to_string(i) +
                         ": not UTF-8, which JSON cannot carry"});
            return refused_status();
        }
        text += std::string(i == 1 ? "\n" : ",\n") +
                "  {\"source\": " + *source +
                ", \"replacement\": " + *replacement + "}";
    }
    out.put(text + (map->size() == 0 ? "]\n" : "\n]\n"));
    return success_status;
}

} // namespace dirwarp::tool::edit
