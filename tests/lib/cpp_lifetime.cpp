// SPDX-License-Identifier: ISC
//
// The ways of taking a view that outlives its owner, each of which
// <dirwarp/map.hpp> must refuse to compile: the test compiles this file
// once with each CASE, and CASE 0, the same calls on owners that live on,
// must compile.

#include <dirwarp/map.hpp>

#include <string>
#include <string_view>

std::string_view use(std::string_view value, const std::string &name)
{
    auto result = dirwarp::map::decode(value);
    const dirwarp::map &kept = *result;
#if CASE == 0
    const dirwarp::map moved = std::move(result).value();
    return kept.strings(name).head.empty() ? moved.paths(name).tail
                                           : kept.at(1).source;
#elif CASE == 1
    return dirwarp::map::decode(value)->strings(name).tail;
#elif CASE == 2
    return (*dirwarp::map::decode(value)).paths(name).tail;
#elif CASE == 3
    return dirwarp::map::decode(value).value().at(1).source;
#elif CASE == 4
    return kept.strings(name + "/x").tail;
#elif CASE == 5
    return kept.apply(dirwarp::rule::paths, std::string(name)).tail;
#elif CASE == 6
    return std::move(result)->paths(name).tail;
#endif
}
