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

#include "debug/debugger_rules.hpp"

#include "debug/origins.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace dirwarp::tool::debug {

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

// path by its components with the empty and "." pieces left out, which
// take no part in a match by the paths rule: an element whose source
// matches a name has a key that the name's key begins with, at a "/".
std::string loose_key(std::string_view path)
{
    std::string key = path.starts_with('/') ? "/" : "";
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = std::min(path.find('/', start), path.size());
        const std::string_view piece = path.substr(start, slash - start);
        if (!piece.empty() && piece != ".") {
            if (!key.empty() && key.back() != '/')
                key += '/';
            key += piece;
        }
        start = slash + 1;
    }
    return key;
}

// The keys of the sources that may match a name of key: the empty one,
// the root, and key up to each of its "/".
std::vector<std::string_view> key_prefixes(std::string_view key)
{
    std::vector<std::string_view> all{std::string_view()};
    if (key.starts_with('/'))
        all.push_back(key.substr(0, 1));
    for (size_t j = 1; j < key.size(); ++j)
        if (key[j] == '/')
            all.push_back(key.substr(0, j));
    if (key.size() > 1 || (key.size() == 1 && key[0] != '/'))
        all.push_back(key);
    return all;
}

template <typename Value>
using Index = std::unordered_map<std::string, std::vector<Value>>;

// The directories that need a rule of their own: what element i makes of
// the source of each element k from i on that it matches.  Each source is
// looked up among the sources that can match it, so the work follows the
// pairs that match rather than all pairs; they are taken in the order of
// (i, k), which the order of rules of the same length follows.
std::vector<std::string> directories(const dirwarp::map &map)
{
    Index<size_t> by_key;
    for (size_t i = 1; i <= map.size(); ++i)
        by_key[loose_key(map.at(i).source)].push_back(i);
    std::vector<std::optional<dirwarp::map>> alone(map.size() + 1);
    struct Found {
        size_t i;
        size_t k;
        std::string directory;
    };
    std::vector<Found> found;
    for (size_t k = 1; k <= map.size(); ++k) {
        const std::string_view source = map.at(k).source;
        const std::string key = loose_key(source);
        for (const std::string_view prefix : key_prefixes(key)) {
            const auto it = by_key.find(std::string(prefix));
            if (it == by_key.end())
                continue;
            for (const size_t i : it->second) {
                if (i > k)
                    break;
                if (!alone[i]) {
                    const dirwarp::pair p = map.at(i);
                    auto m = dirwarp::map::decode(
                        dirwarp::encode_side(p.replacement) + "=" +
                        dirwarp::encode_side(p.source));
                    if (!m)
                        continue;
                    alone[i] = std::move(*m);
                }
                std::string d = mapped_directory(*alone[i], source);
                if (!d.empty())
                    found.push_back(Found{i, k, std::move(d)});
            }
        }
    }
    std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
        return a.i != b.i ? a.i < b.i : a.k < b.k;
    });
    std::unordered_set<std::string_view> seen;
    std::vector<std::string> all;
    for (const Found &f : found)
        if (seen.insert(f.directory).second)
            all.push_back(f.directory);
    return all;
}

// The elements whose replacement begins name, rightmost first, from an
// index of the replacements.
std::vector<size_t> replacing(const Index<size_t> &by_replacement,
                              std::string_view name)
{
    std::vector<size_t> all;
    for (size_t n = 0; n <= name.size(); ++n) {
        const auto it = by_replacement.find(std::string(name.substr(0, n)));
        if (it != by_replacement.end())
            all.insert(all.end(), it->second.begin(), it->second.end());
    }
    std::sort(all.begin(), all.end(), std::greater<>());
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
    Index<size_t> by_replacement;
    for (size_t i = 1; i <= map.size(); ++i)
        by_replacement[std::string(map.at(i).replacement)].push_back(i);
    std::vector<Rule> rules;
    for (std::string &d : directories(map)) {
        const std::string name = d + std::string(probe);
        const std::vector<Origin> all =
            origins_among(map, name, replacing(by_replacement, name));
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

} // namespace dirwarp::tool::debug
