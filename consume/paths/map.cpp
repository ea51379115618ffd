// SPDX-License-Identifier: ISC
//
// map.cpp - the map decoder of dirwarp-paths and the plain mapping walk.

#include "map.hpp"

#include "path.hpp"

#include <dirwarp/map_format.hpp>

#include <cstdlib>

namespace dirwarp::paths {

namespace {

constexpr Error bad_element = "either too few or too many '='";
constexpr Error bad_escape = "invalid %-escape sequence";

} // namespace

Result<std::string> dequote(std::string_view side)
{
    if (side.find_first_of(":=") != std::string_view::npos)
        abort(); // decode splits at both; a caller broke the contract
    std::string out;
    out.reserve(side.size());
    // Anything but npos means decoding stopped at a malformed escape; the bytes gathered in out
    // are then dropped.
    if (unescape_side(side, [&](char c) { out.push_back(c); }) !=
        std::string_view::npos)
        return Result<std::string>::failure(bad_escape);
    return Result<std::string>(std::move(out));
}

Result<PrefixMap> decode(std::optional<std::string_view> prefix_str)
{
    PrefixMap pm;
    Error error = nullptr;
    for_each_element(prefix_str.value_or(""), [&](std::string_view part) {
        const size_t eq = part.find('=');
        // Exactly one "=" is required: "ab" and "a=b=c" both fail, while "=b" passes with an empty
        // dst.
        if (eq == std::string_view::npos ||
            part.find('=', eq + 1) != std::string_view::npos) {
            error = bad_element;
            return false;
        }
        auto dst = dequote(part.substr(0, eq));
        // When dst failed, src becomes a copy of that failure, so the single check below covers
        // both sides and the left side's error is reported first.
        auto src = dst ? dequote(part.substr(eq + 1)) : dst;
        if (!src) {
            error = src.error();
            return false;
        }
        pm.push_back(Pair{std::move(*dst), std::move(*src)});
        return true;
    });
    // One bad element rejects the whole value; pairs already collected are not returned.
    if (error != nullptr)
        return Result<PrefixMap>::failure(error);
    return Result<PrefixMap>(std::move(pm));
}

// Position decides, not length: with sources "/a/b" (dst "y") then "/a" (dst "x"), "/a/b/c"
// becomes "x/b/c".
std::string map_prefix(std::string path, const PrefixMap &pm)
{
    // The rightmost element of the value takes precedence.
    for (size_t i = pm.size(); i-- > 0;)
        if (auto rest = path_strip_prefix(path, pm[i].src))
            return path_join(pm[i].dst, *rest);
    return path;
}

} // namespace dirwarp::paths
