// SPDX-License-Identifier: ISC
//
// check.cpp - dirwarp-map check: warns about what is almost always a
// mistake in a value that the tools take without a word, one line each.

#include "common/command_line.hpp"
#include "common/exit_status.hpp"
#include "common/messages.hpp"
#include "common/value/environ_map.hpp"
#include "common/value/first_line.hpp"
#include "common/value/map_warnings.hpp"
#include "common/value/value_limit.hpp"
#include "edit/verbs.hpp"

#include <dirwarp/map.hpp>
#include <dirwarp/map_format.hpp>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dirwarp::tool::edit {

namespace {

// The value and its map, from the variable or from the first line of
// standard input; nothing after saying why the value is refused.
struct Value {
    std::string bytes;
    std::optional<dirwarp::map> map;
    std::string warnings;
};

Value from_environ()
{
    Value v;
    v.map = environ_map();
    if (v.map && !v.map->is_set())
        v.warnings = not_set(true) + "\n";
    const char *value = dirwarp::environ_value();
    v.bytes = value != nullptr ? value : "";
    return v;
}

Value from_stdin()
{
    Value v;
    v.bytes = first_line();
    if (const size_t nul = v.bytes.find('\0'); nul != std::string::npos) {
        v.warnings = "the map line holds a NUL byte: dirwarp-strings reads "
                     "it only up to there\n";
        v.bytes.resize(nul);
    }
    v.map = checked_map(dirwarp::map::decode(v.bytes), v.bytes, "map line");
    return v;
}

// A value refused for its "=" bytes that decodes when ";" and "," are
// taken as separators was written with the wrong one.
void separator_hint(std::string bytes)
{
    bool changed = false;
    for (char &c : bytes)
        if (c == ';' || c == ',') {
            c = ':';
            changed = true;
        }
    if (changed && dirwarp::map::decode(bytes))
        say({.severity = Severity::note,
             .named = true,
             .about = "check",
             .text = "the value decodes with \";\" or \",\" taken as "
                     "separators: elements are separated by \":\""});
}

} // namespace

int check_verb(int argc, char **argv, Output &out)
{
    const auto line = parse_command_line("check", argc, argv, {});
    if (!line)
        return usage_status;
    const std::vector<char *> &operands = line->operands;
    const bool stdin_mode =
        operands.size() == 1 && std::string_view(operands[0]) == "-";
    if (!operands.empty() && !stdin_mode)
        return usage_error("check takes no argument but \"-\"");
    const Value value = stdin_mode ? from_stdin() : from_environ();
    if (!value.map) {
        separator_hint(value.bytes);
        return refused_status();
    }
    std::string warnings = value.warnings;
    if (const std::string warning = too_long(value.bytes.size());
        !warning.empty())
        warnings += warning + "\n";
    warnings += value.map->check(value.bytes);
    out.put(warnings);
    return warnings.empty() ? success_status : found_status();
}

} // namespace dirwarp::tool::edit
