// SPDX-License-Identifier: ISC
//
// debugger_rules.hpp - directory rules that lead a debugger from the names
// a map wrote into a program back to the original files.

#ifndef DIRWARP_TOOL_DEBUG_DEBUGGER_RULES_HPP
#define DIRWARP_TOOL_DEBUG_DEBUGGER_RULES_HPP

#include <dirwarp/map.hpp>

#include <string>
#include <vector>

namespace dirwarp::tool::debug {

// Names beginning with from (at a "/") come from names beginning with to.
struct Rule {
    std::string from;
    std::string to;
};

// The rules in the order a debugger must try them when the first rule
// that matches is the one used: the longest from first.
std::vector<Rule> debugger_rules(const dirwarp::map &map);

} // namespace dirwarp::tool::debug

#endif
