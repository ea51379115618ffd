// SPDX-License-Identifier: ISC
//
// export.cpp - dirwarp-map export --format=json: the map as a JSON array of
// {"source": ..., "replacement": ...} objects in map order, for tools and
// editor settings that take the pairs rather than the value.

#include "common/command_line.hpp"
#include "common/exit_status.hpp"
#include "common/messages.hpp"
#include "common/text/json.hpp"
#include "common/value/environ_map.hpp"
#include "common/value/map_warnings.hpp"
#include "edit/verbs.hpp"

#include <dirwarp/map_format.hpp>

#include <string>
#include <string_view>

namespace dirwarp::tool::edit {

int export_verb(int argc, char **argv, Output &out)
{
    static constexpr OptionForm forms[] = {{"--format", "FORMAT"}};
    const auto line = parse_command_line("export", argc, argv, forms);
    if (!line)
        return usage_status;
    if (line->options.size() != 1 || line->options[0].value != "json" ||
        !line->operands.empty())
        return usage_error("export takes --format=json");
    const auto map = environ_map();
    if (!map)
        return refused_status();
    warn_if_no_elements(*map);
    std::string text = "[";
    for (size_t i = 1; i <= map->size(); ++i) {
        const dirwarp::pair p = map->at(i);
        // A consumer takes the pairs as names, and one that reads only
        // characters would take a byte that is not UTF-8 for another.
        if (!dirwarp::is_utf8(p.source) || !dirwarp::is_utf8(p.replacement)) {
            say({.named = true,
                 .about = "export",
                 .text = "element " + std::to_string(i) +
                         ": not UTF-8, which JSON cannot carry"});
            return refused_status();
        }
        text += i == 1 ? "\n" : ",\n";
        text += "  {\"source\": ";
        json_string(p.source, text);
        text += ", \"replacement\": ";
        json_string(p.replacement, text);
        text += "}";
    }
    out.put(text + (map->size() == 0 ? "]\n" : "\n]\n"));
    return success_status;
}

} // namespace dirwarp::tool::edit
