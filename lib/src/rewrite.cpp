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
    // path_join's result, as pieces: an absolute remainder stands alone,
    // any other follows dst and one "/" unless dst is empty or ends in one.
    dirwarp_parts p = unchanged(remainder(name, m));
    p.element = static_cast<size_t>(pair - map.pairs.data()) + 1;
    if (p.tail_len > 0 && p.tail[0] == '/')
        return p;
    p.head = pair->dst.data();
    p.head_len = pair->dst.size();
    if (!pair->dst.empty() && !pair->dst.ends_with('/')) {
        p.sep = "/";
        p.sep_len = 1;
    }
    return p;
}

} // namespace dirwarp_lib
