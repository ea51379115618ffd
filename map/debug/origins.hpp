// SPDX-License-Identifier: ISC
//
// origins.hpp - the names that a map rewrites into a given name.

#ifndef DIRWARP_TOOL_DEBUG_ORIGINS_HPP
#define DIRWARP_TOOL_DEBUG_ORIGINS_HPP

#include <dirwarp/map.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace dirwarp::tool::debug {

// A name that the map rewrites into the one asked about.
struct Origin {
    std::string name;
    size_t element = 0;   // the element that rewrites it
    bool strings = false; // whether dirwarp-strings does
    bool paths = false;   // whether dirwarp-paths does
};

// Every name that one element of map may have rewritten into name, each
// checked by rewriting it again, rightmost element first.
std::vector<Origin> origins(const dirwarp::map &map, std::string_view name);

// The same, looking only at the elements listed, given rightmost first:
// those whose replacement begins name, for callers that keep an index.
std::vector<Origin> origins_among(const dirwarp::map &map,
                                  std::string_view name,
                                  const std::vector<size_t> &elements);

} // namespace dirwarp::tool::debug

#endif
