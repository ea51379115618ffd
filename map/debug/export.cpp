// SPDX-License-Identifier: ISC
//
// export.cpp - dirwarp-map export --format=FORMAT: with json, the map as a
// JSON array of {"source": ..., "replacement": ...} objects in map order,
// for tools that take the pairs rather than the value; with vscode,
// codelldb or delve, the rules that undo it as that editor's debugger
// setting.

#include "common/command_line.hpp"
#include "common/exit_status.hpp"
#include "common/messages.hpp"
#include "common/text/json.hpp"
#include "common/value/environ_map.hpp"
#include "common/value/map_warnings.hpp"
#include "debug/editor_settings.hpp"
#include "debug/verbs.hpp"

#include <dirwarp/map_format.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace dirwarp::tool::debug {

namespace {

// The pairs in map order, or nothing after saying which element JSON
// cannot carry.
std::optional<std::string> json_pairs(const dirwarp::map &map)
{
    std::string text = "[";
    for (size_t i = 1; i <= map.size(); ++i) {
        const dirwarp::pair p = map.at(i);
        // A consumer takes the pairs as names, and one that reads only
        // characters would take a byte that is not UTF-8 for another.
        if (!dirwarp::is_utf8(p.source) || !dirwarp::is_utf8(p.replacement)) {
            say({.named = true,
                 .about = "export",
                 .text = "element " + std::to_string(i) +
                         ": not UTF-8, which JSON cannot carry"});
            return std::nullopt;
        }
        text += i == 1 ? "\n" : ",\n";
        text += "  {\"source\": ";
        json_string(p.source, text);
        text += ", \"replacement\": ";
        json_string(p.replacement, text);
        text += "}";
    }
    return text + (map.size() == 0 ? "]\n" : "\n]\n");
}

} // namespace

int export_verb(int argc, char **argv, Output &out)
{
    static constexpr OptionForm forms[] = {{"--format", "FORMAT"}};
    const auto line = parse_command_line("export", argc, argv, forms);
    if (!line)
        return usage_status;
    const std::string_view format =
        line->options.size() == 1 ? line->options[0].value : "";
    const std::optional<Editor> editor = editor_named(format);
    if (line->options.size() != 1 || (format != "json" && !editor) ||
        !line->operands.empty())
        return usage_error(
            "export takes --format=json, vscode, codelldb or delve");
    const auto map = environ_map();
    if (!map)
        return refused_status();
    warn_if_no_elements(*map);
    const std::optional<std::string> text =
        editor ? editor_settings(*map, *editor) : json_pairs(*map);
    if (!text)
        return refused_status();
    out.put(*text);
    return success_status;
}

} // namespace dirwarp::tool::debug
