// SPDX-License-Identifier: ISC
//
// unmap.cpp - a rewritten name back to the name one element may have
// rewritten into it.
//
// The element is undone by putting its source prefix where its replacement
// stands, as each rule would have joined them.  That is only a guess: a
// later element may take the guess for itself, or the rule may not give
// back the very bytes asked about; so the guess is rewritten again by the
// whole map, and kept only when that element gives exactly the name.

#include "map_data.hpp"

#include <dirwarp/map_format.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace dirwarp::lib {
namespace {

bool is_slash(char c)
{
    return c == '/';
}

// The strings rule appends the rest of a name, empty or beginning with
// "/", to the replacement; the source matches by its key.
std::optional<std::string> strings_guess(const paths::Pair &p,
                                         std::string_view rest)
{
    if (!rest.empty() && !is_slash(rest.front()))
        return std::nullopt;
    return std::string(prefix_key(p.src)).append(rest);
}

// The paths rule puts one "/" between a replacement that does not end in
// one and the rest.
std::optional<std::string> paths_guess(const paths::Pair &p,
                                       std::string_view rest)
{
    if (!p.dst.empty() && !is_slash(p.dst.back())) {
        if (rest.empty() || !is_slash(rest.front()))
            return std::nullopt;
        rest.remove_prefix(1);
    }
    std::string guess(p.src);
    if (!guess.empty() && !is_slash(guess.back()) && !rest.empty())
        guess += '/';
    return guess.append(rest);
}

std::string joined(const dirwarp_parts &p)
{
    std::string out;
    out.reserve(p.head_len + p.sep_len + p.tail_len);
    out.append(p.head, p.head_len)
        .append(p.sep, p.sep_len)
        .append(p.tail, p.tail_len);
    return out;
}

} // namespace

std::optional<std::string> unmap(const dirwarp_map &map, bool strings,
                                 size_t element, std::string_view name)
{
    const paths::Pair &p = map.pairs[element - 1];
    if (!name.starts_with(p.dst))
        return std::nullopt;
    const std::string_view rest = name.substr(p.dst.size());
    std::optional<std::string> guess =
        strings ? strings_guess(p, rest) : paths_guess(p, rest);
    if (!guess)
        return std::nullopt;
    const dirwarp_parts back =
        strings ? rewrite_strings(map, *guess) : rewrite_paths(map, *guess);
    if (back.element != element || joined(back) != name)
        return std::nullopt;
    return guess;
}

} // namespace dirwarp::lib
