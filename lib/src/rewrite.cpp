// SPDX-License-Identifier: ISC
//
// rewrite.cpp - one name rewritten by either rule, as views.

#include "map_data.hpp"

namespace dirwarp_lib {
namespace {

dirwarp_parts unchanged(std::string_view name)
{
    return dirwarp_parts{"", 0, "", 0, name.data(), name.size(), 0};
}

} // namespace

dirwarp_parts rewrite_strings(const dirwarp_map &map, std::string_view name)
{
    const auto hit = map.strings_index.find(name.data(), name.size());
    if (hit.entry == nullptr)
        return unchanged(name);
    const prefix_map *e = hit.entry->entry;
    return dirwarp_parts{
        e->new_prefix,         e->new_len,       "", 0, name.data() + hit.len,
        name.size() - hit.len, hit.entry->number};
}

dirwarp_parts rewrite_paths(const dirwarp_map &map, std::string_view name)
{
    const Pair *pair = map.paths_index->find(name);
    if (pair == nullptr)
        return unchanged(name);
    const size_t number = static_cast<size_t>(pair - map.pairs.data()) + 1;
    // The index found a pair whose src the name starts with, so the
    // remainder is there.
    const std::string_view rest = *path_strip_prefix(name, pair->src);
    // path_join's result, as pieces: an absolute remainder stands alone,
    // any other follows dst and one "/" unless dst is empty or ends in one.
    if (rest.starts_with('/'))
        return dirwarp_parts{"", 0, "", 0, rest.data(), rest.size(), number};
    const bool separate = !pair->dst.empty() && !pair->dst.ends_with('/');
    return dirwarp_parts{
        pair->dst.data(), pair->dst.size(), "/",   separate ? size_t{1} : 0,
        rest.data(),      rest.size(),      number};
}

} // namespace dirwarp_lib
