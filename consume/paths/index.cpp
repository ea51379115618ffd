// SPDX-License-Identifier: ISC
//
// index.cpp - the component trie of a map's source prefixes.

#include "index.hpp"

#include <cstring>

namespace dirwarp::paths {

PairIndex::Edge PairIndex::edge(size_t from, const PathComponent &c)
{
    // Only a NAME carries bytes: every ROOT, DOT and DOTDOT is the same.
    return Edge{from, c.kind,
                c.kind == ComponentKind::NAME ? c.span : std::string_view()};
}

uint64_t PairIndex::hash(const Edge &e)
{
    const auto mix = [](uint64_t h, uint64_t word) {
        h = (h ^ word) * 0x9E3779B97F4A7C15ULL;
        return h ^ (h >> 29);
    };
    uint64_t h = mix(e.from, static_cast<uint64_t>(e.kind));
    std::string_view rest = e.name;
    for (; rest.size() >= 8; rest.remove_prefix(8)) {
        uint64_t word = 0;
        memcpy(&word, rest.data(), 8);
        h = mix(h, word);
    }
    uint64_t tail = 0;
    if (!rest.empty())
        memcpy(&tail, rest.data(), rest.size());
    return mix(mix(h, tail), e.name.size());
}

size_t PairIndex::target(const Edge &e) const
{
    if (slots_.empty())
        return 0;
    const uint64_t h = hash(e);
    const size_t mask = slots_.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        const Slot &s = slots_[i];
        if (s.to == 0 || (s.hash == h && s.edge == e))
            return s.to;
    }
}

size_t PairIndex::add(const Edge &e)
{
    if (const size_t to = target(e); to != 0)
        return to;
    if (2 * (edges_ + 1) > slots_.size())
        grow();
    const uint64_t h = hash(e);
    const size_t mask = slots_.size() - 1;
    size_t i = h & mask;
    while (slots_[i].to != 0)
        i = (i + 1) & mask;
    slots_[i] = Slot{e, h, pair_at_.size()};
    pair_at_.push_back(nullptr);
    ++edges_;
    return slots_[i].to;
}

void PairIndex::grow()
{
    std::vector<Slot> bigger(slots_.empty() ? 16 : 2 * slots_.size());
    const size_t mask = bigger.size() - 1;
    for (const Slot &s : slots_) {
        if (s.to == 0)
            continue;
        size_t i = s.hash & mask;
        while (bigger[i].to != 0)
            i = (i + 1) & mask;
        bigger[i] = s;
    }
    slots_.swap(bigger);
}

PairIndex::PairIndex(const PrefixMap &pm) : pair_at_(1, nullptr)
{
    // Later pairs overwrite earlier ones with the same components: the
    // rightmost element of the value wins.
    for (const Pair &pair : pm) {
        size_t node = 0;
        ComponentCursor at = path_components(pair.src);
        while (const auto c = at.next())
            node = add(edge(node, *c));
        pair_at_[node] = &pair;
    }
}

PairIndex::Match PairIndex::match(std::string_view path) const
{
    // Every node on the path's way down is a source prefix that the path
    // starts with; the rightmost pair among them wins, and pairs sit in the
    // map in value order.  The cursor is kept as it stood behind the
    // winner's components, where its remainder begins.
    size_t node = 0;
    ComponentCursor at = path_components(path);
    Match best{pair_at_[0], at, 0};
    for (size_t depth = 1; const auto c = at.next(); ++depth) {
        node = target(edge(node, *c));
        if (node == 0)
            break;
        const Pair *here = pair_at_[node];
        if (here != nullptr && (best.pair == nullptr || here > best.pair))
            best = Match{here, at, depth};
    }
    return best;
}

std::string map_prefix(std::string path, const PairIndex &index)
{
    const PairIndex::Match m = index.match(path);
    if (m.pair == nullptr)
        return path;
    return path_join(m.pair->dst, remainder(path, m));
}

} // namespace dirwarp::paths
