// SPDX-License-Identifier: ISC
//
// list.cpp - dirwarp-map list: the pairs of the value in value order.

#include "common/command_line.hpp"
#include "common/exit_status.hpp"
#include "common/messages.hpp"
#include "common/value/environ_map.hpp"
#include "common/value/map_warnings.hpp"
#include "edit/verbs.hpp"

#include <string>

namespace dirwarp::tool::edit {

int list_verb(int argc, char **argv, Output &out)
{
    const auto line = parse_command_line("list", argc, argv, {});
    if (!line)
        return usage_status;
    if (!line->operands.empty())
        return usage_error("list takes no arguments");
    const auto map = environ_map();
    if (!map)
        return refused_status();
    // An empty list alone would not tell an unset variable from an empty
    // one, and a variable the shell did not export reads as unset.
    if (!map->is_set())
        say({.severity = Severity::note, .text = not_set(false)});
    for (size_t i = 1; i <= map->size(); ++i) {
        const dirwarp::pair p = map->at(i);
        out.put("element " + std::to_string(i) + ": replacement " +
                dirwarp::quote(p.replacement) + ", source " +
                dirwarp::quote(p.source) + "\n");
    }
    return success_status;
}

} // namespace dirwarp::tool::edit
