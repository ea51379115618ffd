// SPDX-License-Identifier: ISC
//
// flags_prefix.cpp - options for compilers that match OLD as a plain byte
// prefix: GCC, where the last option that matches wins, and Clang, where
// the longest OLD wins whatever the order.
//
// Each option is written for a key K, a name, as K=(the map's answer for
// K).  Given in order of length, both compilers then rewrite a name by the
// longest key it begins with, and that gives the map's answer for every
// name that goes on after the key with "/" or ends there, as long as every
// source prefix of the map is a key: the elements that match such a name
// are exactly those that match the key.  Beyond the boundary (K=/t/a and
// the name /t/ab/x) the compilers still rewrite; a key for each such name
// that is known (the sources of the map, the entries beside each source)
// gives it its own answer.  A key that the shorter keys already answer
// right is left out, and with it every element that a later one shadows.

#include "flags/flags.hpp"

#include <dirwarp/map_format.hpp>

#include <algorithm>
#include <string>
#include <unordered_map>

namespace dirwarp::tool::flags {

namespace {

struct Key {
    std::string name;
    // The element whose names the key is there for: its source, or the
    // source the name shares bytes with.
    size_t owner;
};

std::vector<Key> keys(const dirwarp::map &map)
{
    std::vector<Key> all;
    for (size_t i = 1; i <= map.size(); ++i) {
        const std::string_view source = dirwarp::prefix_key(map.at(i).source);
        // The empty source matches every absolute name: all begin with "/".
        all.push_back(Key{source.empty() ? "/" : std::string(source), i});
    }
    Siblings siblings;
    for (size_t i = 1; i <= map.size(); ++i) {
        const std::string_view source = dirwarp::prefix_key(map.at(i).source);
        if (!source.empty())
            for (std::string &s : siblings.of(source))
                // cppcheck-suppress useStlAlgorithm
                all.push_back(Key{std::move(s), i});
    }
    std::stable_sort(all.begin(), all.end(), [](const Key &a, const Key &b) {
        return a.name.size() != b.name.size() ? a.name.size() < b.name.size()
                                              : a.name < b.name;
    });
    all.erase(std::unique(
                  all.begin(), all.end(),
                  [](const Key &a, const Key &b) { return a.name == b.name; }),
              all.end());
    return all;
}

struct Option {
    std::string old_prefix;
    std::string new_prefix;
    size_t element;
};

// What the compiler makes of name with the options so far, all shorter
// than name or as long: the longest OLD that name begins with decides.
// The OLDs are looked up by each of name's byte prefixes, longest first.
std::string answer(const std::vector<Option> &options,
                   const std::unordered_map<std::string_view, size_t> &by_old,
                   std::string_view name)
{
    for (size_t n = name.size() + 1; n-- > 0;) {
        const auto o = by_old.find(name.substr(0, n));
        if (o != by_old.end())
            return options[o->second].new_prefix + std::string(name.substr(n));
    }
    return std::string(name);
}

} // namespace

Plan prefix_plan(const dirwarp::map &map, std::string_view compiler,
                 bool for_clang)
{
    Plan plan;
    std::vector<Option> options;
    // Views of the options' OLDs: the keys outlive the loop.
    const std::vector<Key> all = keys(map);
    std::unordered_map<std::string_view, size_t> by_old;
    const auto fall_short = [&](size_t element, const std::string &why,
                                const std::string &names) {
        plan.shortfalls.push_back(Shortfall{element, why, names});
    };
    for (const Key &k : all) {
        const dirwarp::rewritten r = map.strings(k.name);
        std::string value = r.str();
        if (answer(options, by_old, k.name) == value)
            continue;
        const size_t element = r.matched() ? r.element : k.owner;
        if (for_clang && k.name.find('=') != std::string::npos) {
            fall_short(element,
                       std::string(compiler) + " ends OLD at the first "
                                               "\"=\", so OLD cannot hold one",
                       k.name);
            continue;
        }
        if (!for_clang && value.find('=') != std::string::npos) {
            fall_short(element,
                       std::string(compiler) + " ends OLD at the last \"=\", "
                                               "so NEW cannot hold one",
                       k.name);
            continue;
        }
        if (for_clang && value.empty())
            fall_short(element,
                       std::string(compiler) +
                           " leaves out a DW_AT_comp_dir that would be "
                           "empty: compiled in " +
                           dirwarp::quote(k.name) + ", it names no directory",
                       "");
        by_old.emplace(k.name, options.size());
        options.push_back(Option{k.name, std::move(value), element});
    }
    for (const Option &o : options)
        plan.arguments.push_back(
            Argument{o.old_prefix + "=" + o.new_prefix, o.element});
    return plan;
}

} // namespace dirwarp::tool::flags
