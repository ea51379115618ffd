// SPDX-License-Identifier: ISC
//
// map_warnings.cpp - the words for an unset map and the warning about a
// map with no elements.

#include "common/value/map_warnings.hpp"

#include "common/messages.hpp"

#include <dirwarp/map_format.hpp>

namespace dirwarp::tool {

std::string not_set(bool why_unset)
{
    std::string text = std::string(dirwarp::map_variable) + " is not set";
    if (why_unset)
        text += " (a shell variable that is not exported reads as unset too)";
    return text;
}

void warn_if_no_elements(const dirwarp::map &map)
{
    if (!map.is_set())
        say({.severity = Severity::warning,
             .named = true,
             .text = not_set(true)});
    else if (map.size() == 0)
        say({.severity = Severity::warning,
             .named = true,
             .text = std::string(dirwarp::map_variable) + " has no elements"});
}

} // namespace dirwarp::tool
