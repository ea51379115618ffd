// SPDX-License-Identifier: ISC
//
// rewrite.cpp - one name rewritten by the paths rule, as views.

#include "map_data.hpp"

namespace dirwarp_lib {
dirwarp_parts rewrite_paths(const dirwarp_map &map, std::string_view name)
{
    const PairIndex::Match m = map.paths_index->match(name);
    const Pair *pair = m.pair;
    if (pair == nullptr)
        return unchanged(name);
    const size_t number = static_cast<size_t>(pair - map.pairs.data()) + 1;
    const std::string_view rest = remainder(name, m);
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
