// SPDX-License-Identifier: ISC
//
// index.hpp - the pairs of a map indexed by the components of their source
// prefixes, so that finding the pair for a path costs time in the path's own
// components, whatever the size of the map.

#ifndef DIRWARP_PATHS_INDEX_HPP
#define DIRWARP_PATHS_INDEX_HPP

#include "map.hpp"
#include "path.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A trie over components: each node is a sequence of components, the root
// the empty one, and knows the rightmost pair whose source prefix has
// exactly those components.  The index holds views into the map, which must
// outlive it unchanged.
class PairIndex {
  public:
    explicit PairIndex(const PrefixMap &pm);

    // The rightmost pair whose src the path starts with, or nullptr.
    [[nodiscard]] const Pair *find(std::string_view path) const;

  private:
    // A step from one node to the next by one component.
    struct Edge {
        size_t from;
        ComponentKind kind;
        std::string_view name; // the bytes of a NAME, empty otherwise
        friend bool operator==(const Edge &, const Edge &) = default;
    };
    struct EdgeHash {
        size_t operator()(const Edge &e) const;
    };

    static Edge edge(size_t from, const PathComponent &c);

    std::unordered_map<Edge, size_t, EdgeHash> next_;
    std::vector<const Pair *> pair_at_; // by node; nullptr for none
};

// path rewritten by the pair the index finds for it, or path itself: the
// same result as map_prefix with the map the index was made of.
std::string map_prefix(std::string path, const PairIndex &index);

#endif
