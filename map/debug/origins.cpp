// SPDX-License-Identifier: ISC
//
// origins.cpp - a name back to the names it may have come from: each
// element undone by each rule as the library undoes it (map::unmap()), and
// an origin that both rules give listed once.

#include "debug/origins.hpp"

#include <algorithm>
#include <optional>
#include <string>

namespace dirwarp::tool::debug {

namespace {

void add(std::vector<Origin> &all, std::string origin, size_t element,
         bool strings)
{
    const auto same =
        std::find_if(all.begin(), all.end(), [&](const Origin &o) {
            return o.name == origin && o.element == element;
        });
    if (same == all.end())
        all.push_back(Origin{std::move(origin), element, strings, !strings});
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
    for (const size_t i : elements)
        for (const bool strings : {true, false})
            if (std::optional<std::string> origin = map.unmap(
                    strings ? dirwarp::rule::strings : dirwarp::rule::paths, i,
                    name))
                add(all, std::move(*origin), i, strings);
    return all;
}

} // namespace dirwarp::tool::debug
