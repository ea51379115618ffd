// SPDX-License-Identifier: ISC
//
// occurrences.cpp - the keys of a map, indexed so that the search costs per
// byte what it costs whatever the number of elements: candidates only where
// a key can begin, and there only the lengths that keys have, at bytes that
// can end one.

#include "occurrences.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

std::string_view key_of(std::string_view source)
{
    while (!source.empty() && source.back() == '/')
        source.remove_suffix(1);
    return source;
}

size_t pair_of(std::string_view text, size_t at)
{
    return static_cast<size_t>(static_cast<unsigned char>(text[at])) << 8 |
           static_cast<unsigned char>(text[at + 1]);
}

} // namespace

void Occurrences::Kind::add(size_t length)
{
    const auto at = std::lower_bound(lengths.begin(), lengths.end(), length);
    if (at == lengths.end() || *at != length)
        lengths.insert(at, length);
}

Occurrences::Occurrences(const dirwarp::map &map)
{
    for (size_t i = 1; i <= map.size(); ++i) {
        const std::string_view key = key_of(map.at(i).source);
        if (key.empty()) {
            unsought_.push_back(i);
            continue;
        }
        keys_[key] = i; // a later element with the same key wins
        (key[0] == '/' ? absolute_ : relative_).add(key.size());
        if (key[0] != '/')
            relative_start_.set(static_cast<unsigned char>(key[0]));
        if (key.size() == 1)
            single_.set(static_cast<unsigned char>(key[0]));
        else
            first_two_.set(pair_of(key, 0));
        longest_ = std::max(longest_, key.size());
    }
}

// Whether some key may begin with the bytes at at.
bool Occurrences::may_begin(std::string_view text, size_t at) const
{
    return single_.test(static_cast<unsigned char>(text[at])) ||
           (at + 1 < text.size() && first_two_.test(pair_of(text, at)));
}

// The key of kind at at, of the rightmost element when several are.
std::optional<Occurrence> Occurrences::probe(std::string_view text, size_t at,
                                             const Kind &kind,
                                             bool at_end) const
{
    if (!may_begin(text, at))
        return std::nullopt;
    std::optional<Occurrence> best;
    for (const size_t length : kind.lengths) {
        const size_t after = at + length;
        if (after > text.size())
            break;
        if (after == text.size()
                ? !at_end
                : name_byte(static_cast<unsigned char>(text[after])))
            continue;
        const auto key = keys_.find(text.substr(at, length));
        if (key != keys_.end() && (!best || key->second > best->element))
            best = Occurrence{at, length, key->second};
    }
    return best;
}

std::optional<Occurrence> Occurrences::find(std::string_view text, size_t from,
                                            size_t limit, int before,
                                            bool at_end) const
{
    limit = std::min(limit, text.size());
    if (relative_.lengths.empty()) {
        // Absolute keys alone: every candidate is a "/".
        while (from < limit) {
            const auto *slash = static_cast<const char *>(
                memchr(text.data() + from, '/', limit - from));
            if (slash == nullptr)
                return std::nullopt;
            const auto at = static_cast<size_t>(slash - text.data());
            if (auto hit = probe(text, at, absolute_, at_end))
                return hit;
            from = at + 1;
        }
        return std::nullopt;
    }
    for (size_t at = from; at < limit; ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        std::optional<Occurrence> hit;
        if (c == '/') {
            hit = probe(text, at, absolute_, at_end);
        } else if (relative_start_.test(c)) {
            const int prev =
                at > 0 ? static_cast<unsigned char>(text[at - 1]) : before;
            if (prev < 0 ||
                (prev != '/' && !name_byte(static_cast<unsigned char>(prev))))
                hit = probe(text, at, relative_, at_end);
        }
        if (hit)
            return hit;
    }
    return std::nullopt;
}

void report_unsought(const dirwarp::map &map, const Occurrences &keys)
{
    for (const size_t i : keys.unsought())
        fprintf(stderr,
                "element %zu: source %s is empty without its trailing "
                "slashes: not looked for\n",
                i, dirwarp::quote(map.at(i).source).c_str());
}
