// SPDX-License-Identifier: ISC
//
// search_start.cpp - operands and keys for scan and rewrite.

#include "search/search_start.hpp"

#include "common/messages.hpp"
#include "common/value/environ_map.hpp"
#include "common/value/map_warnings.hpp"

#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

namespace dirwarp::tool::search {

namespace {

// Both entry points end here, with a map already decoded and checked. A null map passes through as
// no result with no message from here; an empty one, or one without usable keys, is reported
// together with how.
std::optional<Sought> sought_in(std::optional<dirwarp::map> map,
                                const char *source, const char *how,
                                bool need_keys)
{
    if (!map)
        return std::nullopt;
    if (map->size() == 0) {
        say({.text = std::string(source) +
                     " is empty: no prefix to look for: " + how});
        return std::nullopt;
    }
    Occurrences keys(*map);
    report_unsought(*map, keys);
    // A longest key of 0 means that no key has any bytes to match; without need_keys such a map is
    // still handed back.
    if (need_keys && keys.longest() == 0) {
        say({.about = source,
             .text = std::string("no prefix to look for: ") + how});
        return std::nullopt;
    }
    // The keys view the map's storage, so both move together: keys beside a copy would point into
    // the local map, gone on return.
    return Sought{std::move(*map), std::move(keys)};
}

} // namespace

std::optional<Sought> sought_from_environ(const char *how, bool need_keys)
{
    if (getenv("BUILD_PATH_PREFIX_MAP") == nullptr) {
        say({.text = not_set(false) + ": " + how});
        return std::nullopt;
    }
    return sought_in(environ_map(), "BUILD_PATH_PREFIX_MAP", how, need_keys);
}

std::optional<Sought> sought_from_value(std::string_view value,
                                        const char *source, const char *how)
{
    return sought_in(checked_map(dirwarp::map::decode(value), value, source),
                     source, how, true);
}

} // namespace dirwarp::tool::search
