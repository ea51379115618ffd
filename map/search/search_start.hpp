// SPDX-License-Identifier: ISC
//
// search_start.hpp - how scan and rewrite begin: their operands and the
// keys of the map.

#ifndef DIRWARP_TOOL_SEARCH_SEARCH_START_HPP
#define DIRWARP_TOOL_SEARCH_SEARCH_START_HPP

#include "search/occurrences.hpp"

#include <dirwarp/map.hpp>

#include <optional>

namespace dirwarp::tool::search {

// The map of BUILD_PATH_PREFIX_MAP with its keys, after saying on standard
// error which elements are not looked for; nothing after saying why the
// value is refused, or that it names nothing to look for (unset, empty, or
// with need_keys every source empty), with how to name the prefixes.
// Nothing is read before, so a search never reports "nothing found" for
// want of prefixes.
struct Sought {
    dirwarp::map map;
    Occurrences keys; // views into map's storage, which moves with it
};
std::optional<Sought> sought_from_environ(
    const char *how = "set BUILD_PATH_PREFIX_MAP, e.g. with dirwarp-map add",
    bool need_keys = false);
// The same for value, a map the caller made from what source names, whose
// keys are needed.
std::optional<Sought> sought_from_value(std::string_view value,
                                        const char *source, const char *how);

} // namespace dirwarp::tool::search

#endif
