// SPDX-License-Identifier: ISC
//
// map_data.hpp - what a decoded map holds: the list and index of
// dirwarp-strings and the pairs and component index of dirwarp-paths, both
// made from the same value, so that each rule is the tool's own code.

#ifndef DIRWARP_LIB_MAP_DATA_HPP
#define DIRWARP_LIB_MAP_DATA_HPP

#include <dirwarp.h>

#include "dirwarp.hpp"
#include "index.hpp"
#include "map.hpp"

#include <dirwarp/prefix_index.hpp>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dirwarp::lib {

// What the strings rule needs of an entry of the list, beside the number
// of its element: kept together, so that a match costs one look-up.
struct strings_element {
    const char *new_prefix;
    size_t new_len;
    size_t number; // from 1, in value order
};

} // namespace dirwarp::lib

// The type the C interface hands out, outside the namespace as it is
// declared there.
struct dirwarp_map {
    dirwarp::prefix_map *head = nullptr; // the strings list, rightmost first
    std::vector<dirwarp::lib::strings_element> elements;
    dirwarp::stream::prefix_index<dirwarp::lib::strings_element> strings_index;
    dirwarp::paths::PrefixMap pairs;                        // value order
    std::unique_ptr<dirwarp::paths::PairIndex> paths_index; // views into pairs

    dirwarp_map() = default;
    dirwarp_map(const dirwarp_map &) = delete;
    dirwarp_map &operator=(const dirwarp_map &) = delete;
    ~dirwarp_map() { dirwarp::prefix_map_clear(&head); }
};

namespace dirwarp::lib {

// Fills *map from value, or says in *err why not.  May throw
// std::bad_alloc.
int decode_into(dirwarp_map &map, std::string_view value, dirwarp_error &err);

// name as it is: no element decided.
inline dirwarp_parts unchanged(std::string_view name)
{
    return dirwarp_parts{"", 0, "", 0, name.data(), name.size(), 0, {}};
}

// name rewritten by the strings rule, as views into map and name.  Inline,
// as it costs little more than its call.
inline dirwarp_parts rewrite_strings(const dirwarp_map &map,
                                     std::string_view name)
{
    const auto hit = map.strings_index.find(name.data(), name.size());
    if (hit.entry == nullptr)
        return unchanged(name);
    dirwarp_parts p = unchanged(name.substr(hit.len));
    p.head = hit.entry->new_prefix;
    p.head_len = hit.entry->new_len;
    p.element = hit.entry->number;
    return p;
}

// name rewritten by the paths rule, as views into map and name.
dirwarp_parts rewrite_paths(const dirwarp_map &map, std::string_view name);

// The name that element (from 1, within the map) rewrites into name by the
// strings rule or the paths rule, or none.  May throw std::bad_alloc.
std::optional<std::string> unmap(const dirwarp_map &map, bool strings,
                                 size_t element, std::string_view name);

// The warnings about elements first to the last of map, one line each, or
// none when map is not what value decodes to (its elements do not count
// the same).  May throw std::bad_alloc.
std::optional<std::string> check(const dirwarp_map &map, std::string_view value,
                                 size_t first);

} // namespace dirwarp::lib

#endif
