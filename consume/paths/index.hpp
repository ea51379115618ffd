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
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dirwarp::paths {

// A trie over components: each node is a sequence of components, the root
// the empty one, and knows the rightmost pair whose source prefix has
// exactly those components.  The index holds views into the map, which must
// outlive it unchanged.
class PairIndex {
  public:
    explicit PairIndex(const PrefixMap &pm);

    // Where the rightmost pair whose src a path starts with matched it.
    struct Match {
        const Pair *pair;   // nullptr when no pair applies
        ComponentCursor at; // right behind the matched components
        size_t matched;     // how many components of the path they are
    };

    [[nodiscard]] Match match(std::string_view path) const;

    // The rightmost pair whose src the path starts with, or nullptr.
    [[nodiscard]] const Pair *find(std::string_view path) const
    {
        return match(path).pair;
    }

  private:
    // A step from one node to the next by one component.
    struct Edge {
        size_t from;
        ComponentKind kind;
        std::string_view name; // the bytes of a NAME, empty otherwise
        friend bool operator==(const Edge &, const Edge &) = default;
    };
    // The edges sit in an open-addressed table: a look-up is a hash of the
    // component and, mostly, one compare.
    struct Slot {
        Edge edge;
        uint64_t hash;
        size_t to; // the node the edge leads to; 0 (the root) for none
    };

    static Edge edge(size_t from, const PathComponent &c);
    static uint64_t hash(const Edge &e);
    // The node e leads to, or 0.
    [[nodiscard]] size_t target(const Edge &e) const;
    // The node e leads to, made when there is none yet.
    size_t add(const Edge &e);
    void grow();

    std::vector<Slot> slots_; // a power of two, at most half of them used
    size_t edges_ = 0;
    std::vector<const Pair *> pair_at_; // by node; nullptr for none
};

// path rewritten by the pair the index finds for it, or path itself: the
// same result as map_prefix with the map the index was made of.
std::string map_prefix(std::string path, const PairIndex &index);

// The remainder of path behind a match of the index: path_strip_prefix of
// path by the pair's src, without walking the path again.
inline std::string_view remainder(std::string_view path,
                                  const PairIndex::Match &m)
{
    return path_remainder(path, m.at, m.matched);
}

} // namespace dirwarp::paths

#endif
