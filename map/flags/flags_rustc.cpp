// SPDX-License-Identifier: ISC
//
// flags_rustc.cpp - options for rustc, whose --remap-path-prefix=FROM=TO
// lets the last option that matches win, matches whole components as the
// map does, and joins TO and the rest of the name with one "/" unless TO
// ends in one; FROM alone becomes TO exactly.  So each element becomes one
// option, in map order, with TO chosen so that the join gives the map's
// bytes: TO with one "/" more when the replacement is empty or ends in "/".

#include "flags/flags.hpp"

#include <dirwarp/map_format.hpp>

#include <string>

namespace dirwarp::tool::flags {

namespace {

// Whether rustc, comparing components, takes source to match other
// spellings too: "//" or "." pieces that it does not compare.
bool loosely_matched(std::string_view source)
{
    return source.find("//") != std::string_view::npos ||
           source.find("/./") != std::string_view::npos ||
           source.starts_with("./") || source.ends_with("/.") || source == ".";
}

} // namespace

Plan rustc_plan(const dirwarp::map &map)
{
    Plan plan;
    for (size_t i = 1; i <= map.size(); ++i) {
        const dirwarp::pair p = map.at(i);
        const std::string_view source = dirwarp::prefix_key(p.source);
        const std::string from = source.empty() ? "/" : std::string(source);
        std::string to(p.replacement);
        // Below "/" every name goes on with a piece of its own, so the
        // root's TO always ends in "/".
        if (source.empty() || to.empty() || to.ends_with('/'))
            to += '/';
        if (to.find('=') != std::string::npos) {
            plan.shortfalls.push_back(Shortfall{
                i, "rustc ends FROM at the last \"=\", so TO cannot hold one",
                from});
            continue;
        }
        if (!source.empty() && to != p.replacement)
            plan.shortfalls.push_back(
                Shortfall{i,
                          "rustc writes the directory " + dirwarp::quote(from) +
                              " itself (when it is the working directory) as " +
                              dirwarp::quote(to) + ", not " +
                              dirwarp::quote(p.replacement),
                          ""});
        if (loosely_matched(source))
            plan.shortfalls.push_back(Shortfall{
                i,
                "rustc compares whole components, so it also rewrites "
                "names that spell " +
                    dirwarp::quote(source) + R"( with other "/" or "." pieces)",
                ""});
        plan.arguments.push_back(
            Argument{std::string(from).append("=").append(to), i});
    }
    return plan;
}

} // namespace dirwarp::tool::flags
