// SPDX-License-Identifier: ISC
//
// rewrite.cpp - one name rewritten by the paths rule, as views.

#include "map_data.hpp"

namespace dirwarp::lib {

using paths::Pair;
using paths::PairIndex;

// Needs a map that decode_into has filled, since paths_index stays null until its last step.
dirwarp_parts rewrite_paths(const dirwarp_map &map, std::string_view name)
{
    const PairIndex::Match m = map.paths_index->match(name);
    const Pair *pair = m.pair;
    if (pair == nullptr)
        return unchanged(name);
    const auto j =
        paths::path_join_pieces(pair->dst, paths::remainder(name, m));
    // The match points into map.pairs, which is in value order, so its distance from the start
    // plus one is the element's number: the third pair gives 2 + 1 = 3, and 0 is left to mean
    // unchanged.
    return dirwarp_parts{j.head.data(),
                         j.head.size(),
                         j.sep.data(),
                         j.sep.size(),
                         j.tail.data(),
                         j.tail.size(),
                         static_cast<size_t>(pair - map.pairs.data()) + 1,
                         {}};
}

} // namespace dirwarp::lib
