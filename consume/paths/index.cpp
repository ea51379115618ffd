// SPDX-License-Identifier: ISC
//
// index.cpp - the component trie of a map's source prefixes.

#include "index.hpp"

#include <functional>

PairIndex::Edge PairIndex::edge(size_t from, const PathComponent &c)
{
    // Only a NAME carries bytes: every ROOT, DOT and DOTDOT is the same.
    return Edge{from, c.kind,
                c.kind == ComponentKind::NAME ? c.span : std::string_view()};
}

size_t PairIndex::EdgeHash::operator()(const Edge &e) const
{
    const size_t h = std::hash<std::string_view>()(e.name);
    return h ^ (e.from * 0x9E3779B97F4A7C15ULL + static_cast<size_t>(e.kind));
}

PairIndex::PairIndex(const PrefixMap &pm) : pair_at_(1, nullptr)
{
    // Later pairs overwrite earlier ones with the same components: the
    // rightmost element of the value wins.
    for (const Pair &pair : pm) {
        size_t node = 0;
        ComponentCursor at = path_components(pair.src);
        while (const auto c = at.next()) {
            const auto [it, added] = next_.try_emplace(edge(node, *c), 0);
            if (added) {
                it->second = pair_at_.size();
                pair_at_.push_back(nullptr);
            }
            node = it->second;
        }
        pair_at_[node] = &pair;
    }
}

const Pair *PairIndex::find(std::string_view path) const
{
    // Every node on the path's way down is a source prefix that the path
    // starts with; the rightmost pair among them wins, and pairs sit in the
    // map in value order.
    size_t node = 0;
    const Pair *best = pair_at_[0];
    ComponentCursor at = path_components(path);
    while (const auto c = at.next()) {
        const auto it = next_.find(edge(node, *c));
        if (it == next_.end())
            break;
        node = it->second;
        const Pair *here = pair_at_[node];
        if (here != nullptr && (best == nullptr || here > best))
            best = here;
    }
    return best;
}

std::string map_prefix(std::string path, const PairIndex &index)
{
    const Pair *pair = index.find(path);
    if (pair == nullptr)
        return path;
    // The index found a pair whose src the path starts with, so the
    // remainder is there.
    return path_join(pair->dst, *path_strip_prefix(path, pair->src));
}
