// SPDX-License-Identifier: ISC
//
// debugger_rules.cpp - the rules are found by asking the map about files
// below directories, one probe file a directory.
//
// A directory D of the program's names gets a rule when an element's
// replacement is D, or when a later element takes over part of what an
// element maps, so that the names below D come from somewhere else than
// the shorter rule would say.  Each such D is led to an origin of
// D/probe; when there are several (the names below D are ambiguous), to
// that of the element with the longest replacement, which names D most
// closely, and of those the rightmost.
// Longest first, a rule for a directory comes before the rules for the
// directories above it, so that each name meets the rule of the deepest
// directory it lies in, whether the debugger matches at a "/" or byte
// for byte.

#include "debugger_rules.hpp"

#include "unmap.hpp"

#include <algorithm>
#include <string_view>

namespace {

// A file name no build has: a control byte is not a name anyone gives a
// file, and the probe is a name inside the directory, not the directory.
constexpr std::string_view probe = "/\001";

// The directory path is mapped to by element alone with the paths rule,
// or nothing when the element does not map it.
std::string mapped_directory(const dirwarp::map &element, std::string_view path)
{
    const std::string name = std::string(path) + std::string(probe);
    const dirwarp::rewritten r = element.paths(name);
    const std::string mapped = r.str();
    if (!r.matched() || !std::string_view(mapped).ends_with(probe))
        return {};
    return mapped.substr(0, mapped.size() - probe.size());
}

// The directories that need a rule of their own.
std::vector<std::string> directories(const dirwarp::map &map)
{
    std::vector<std::string> all;
    for (size_t i = 1; i <= map.size(); ++i) {
        const dirwarp::pair p = map.at(i);
        auto alone = dirwarp::map::decode(dirwarp::encode_side(p.replacement) +
                                          "=" + dirwarp::encode_side(p.source));
        if (!alone)
            continue;
        for (size_t k = i; k <= map.size(); ++k) {
            std::string d = mapped_directory(*alone, map.at(k).source);
            if (!d.empty() && std::find(all.begin(), all.end(), d) == all.end())
                all.push_back(std::move(d));
        }
    }
    return all;
}

// The origin a debugger is to take, or none.  origins() lists the
// rightmost element first, so max_element keeps it among equals.
const Origin *chosen(const dirwarp::map &map, const std::vector<Origin> &all)
{
    const auto replacement = [&](const Origin &o) {
        return map.at(o.element).replacement.size();
    };
    const auto best = std::max_element(
        all.begin(), all.end(), [&](const Origin &a, const Origin &b) {
            return replacement(a) < replacement(b);
        });
    if (best == all.end() || !std::string_view(best->name).ends_with(probe))
        return nullptr;
    return &*best;
}

} // namespace

std::vector<Rule> debugger_rules(const dirwarp::map &map)
{
    std::vector<Rule> rules;
    for (std::string &d : directories(map)) {
        const std::vector<Origin> all = origins(map, d + std::string(probe));
        const Origin *from = chosen(map, all);
        if (from == nullptr)
            continue;
        rules.push_back(
            Rule{std::move(d),
                 from->name.substr(0, from->name.size() - probe.size())});
    }
    std::stable_sort(rules.begin(), rules.end(),
                     [](const Rule &a, const Rule &b) {
                         return a.from.size() > b.from.size();
                     });
    return rules;
}
