// SPDX-License-Identifier: ISC
//
// map.cpp - the map decoder of dirwarp-paths and the plain mapping walk.

#include "map.hpp"

#include "path.hpp"

#include <cstdlib>

namespace dirwarp::paths {

namespace {

constexpr Error bad_element = "either too few or too many '='";
constexpr Error bad_escape = "invalid %-escape sequence";

// Cuts text at every sep and hands each piece to use, left to right, until
// use returns false.
template <typename Use> void split(std::string_view text, char sep, Use &&use)
{
    for (;;) {
        const size_t at = text.find(sep);
        if (!use(text.substr(0, at)) || at == std::string_view::npos)
            return;
        text.remove_prefix(at + 1);
    }
}

} // namespace

Result<std::string> dequote(std::string_view side)
{
    std::string out;
    out.reserve(side.size());
    for (size_t i = 0; i < side.size(); ++i) {
        if (side[i] == ':' || side[i] == '=')
            abort(); // decode splits at both; a caller broke the contract
        if (side[i] != '%') {
            out.push_back(side[i]);
            continue;
        }
        // A "%" is an escape with the byte after it; it cannot end a side.
        switch (i + 1 < side.size() ? side[++i] : '\0') {
        case '.':
            out.push_back(':');
            break;
        case '+':
            out.push_back('=');
            break;
        case '#':
            out.push_back('%');
            break;
        default:
            return Result<std::string>::failure(bad_escape);
        }
    }
    return Result<std::string>(std::move(out));
}

Result<PrefixMap> decode(std::optional<std::string_view> prefix_str)
{
    PrefixMap pm;
    Error error = nullptr;
    split(prefix_str.value_or(""), ':', [&](std::string_view part) {
        if (part.empty())
            return true; // empty elements count for nothing
        const size_t eq = part.find('=');
        if (eq == std::string_view::npos ||
            part.find('=', eq + 1) != std::string_view::npos) {
            error = bad_element;
            return false;
        }
        auto dst = dequote(part.substr(0, eq));
        auto src = dst ? dequote(part.substr(eq + 1)) : dst;
        if (!src) {
            error = src.error();
            return false;
        }
        pm.push_back(Pair{std::move(*dst), std::move(*src)});
        return true;
    });
    if (error != nullptr)
        return Result<PrefixMap>::failure(error);
    return Result<PrefixMap>(std::move(pm));
}

std::string map_prefix(std::string path, const PrefixMap &pm)
{
    // The rightmost element of the value takes precedence.
    for (size_t i = pm.size(); i-- > 0;)
        if (auto rest = path_strip_prefix(path, pm[i].src))
            return path_join(pm[i].dst, *rest);
    return path;
}

} // namespace dirwarp::paths
