// SPDX-License-Identifier: ISC
//
// unmap_origins.cpp - a name back to the names it may have come from.
//
// Each element is undone once for each rule, by putting its source prefix
// where its replacement stands.  What that gives is only a guess: a later
// element may take the guess for itself, or the rule may not give back the
// very bytes asked about; so each guess is rewritten again by the whole
// map, and kept only when that element gives exactly the name.

#include "unmap.hpp"

#include <algorithm>

namespace {

bool is_slash(char c)
{
    return c == '/';
}

// The strings rule appends the rest of a name, empty or beginning with
// "/", to the replacement; the source matches without its trailing "/".
std::string strings_guess(const dirwarp::pair &p, std::string_view rest)
{
    if (!rest.empty() && !is_slash(rest.front()))
        return {};
    std::string_view source = p.source;
    while (!source.empty() && is_slash(source.back()))
        source.remove_suffix(1);
    return std::string(source).append(rest);
}

// The paths rule puts one "/" between a replacement that does not end in
// one and the rest.
std::string paths_guess(const dirwarp::pair &p, std::string_view rest)
{
    if (!p.replacement.empty() && !is_slash(p.replacement.back())) {
        if (rest.empty() || !is_slash(rest.front()))
            return {};
        rest.remove_prefix(1);
    }
    std::string guess(p.source);
    if (!guess.empty() && !is_slash(guess.back()) && !rest.empty())
        guess += '/';
    return guess.append(rest);
}

void add(std::vector<Origin> &all, std::string guess, size_t element,
         bool strings)
{
    const auto same =
        std::find_if(all.begin(), all.end(), [&](const Origin &o) {
            return o.name == guess && o.element == element;
        });
    if (same == all.end())
        all.push_back(Origin{std::move(guess), element, strings, !strings});
    else
        (strings ? same->strings : same->paths) = true;
}

} // namespace

std::vector<Origin> origins(const dirwarp::map &map, std::string_view name)
{
    std::vector<size_t> every(map.size());
    for (size_t i = 0; i < every.size(); ++i)
        every[i] = map.size() - i;
    return origins_among(map, name, every);
}

std::vector<Origin> origins_among(const dirwarp::map &map,
                                  std::string_view name,
                                  const std::vector<size_t> &elements)
{
    std::vector<Origin> all;
    for (const size_t i : elements) {
        const dirwarp::pair p = map.at(i);
        if (!name.starts_with(p.replacement))
            continue;
        const std::string_view rest = name.substr(p.replacement.size());
        for (const bool strings : {true, false}) {
            std::string guess =
                strings ? strings_guess(p, rest) : paths_guess(p, rest);
            const dirwarp::rewritten back = map.apply(
                strings ? dirwarp::rule::strings : dirwarp::rule::paths, guess);
            // An empty guess from a rest that the rule cannot have made is
            // checked like any other: it stays only when the element does
            // give the name back from the empty name.
            if (back.element == i && back.str() == name)
                add(all, std::move(guess), i, strings);
        }
    }
    return all;
}
