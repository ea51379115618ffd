// SPDX-License-Identifier: ISC
//
// wide_keys.cpp - UTF-16LE keys, found at the few places a cheap look at
// the bytes leaves: a NUL byte, then a key's first unit.

#include "search/wide_keys.hpp"

#include "search/occurrences.hpp"
#include "search/search.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dirwarp::tool::search {

namespace {

uint32_t unit_at(std::string_view text, size_t at)
{
    return static_cast<unsigned char>(text[at]) |
           static_cast<uint32_t>(static_cast<unsigned char>(text[at + 1])) << 8;
}

void put_unit(std::string &out, uint32_t u)
{
    out += static_cast<char>(u & 0xff);
    out += static_cast<char>(u >> 8);
}

void put_utf8(std::string &out, uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3f));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

// The first place in [from, end) where pattern, of two or four bytes,
// lies whole within text, or end.  Four bytes are tried at sixteen places
// at once where the machine has SSE2: the first two units of a key, a
// NUL byte in every other, are rare in anything but UTF-16.
size_t next_of(std::string_view text, size_t from, size_t end,
               std::string_view pattern)
{
    const char *p = text.data();
#if defined(__SSE2__)
    if (pattern.size() == 4) {
        const __m128i c0 = _mm_set1_epi8(pattern[0]);
        const __m128i c1 = _mm_set1_epi8(pattern[1]);
        const __m128i c2 = _mm_set1_epi8(pattern[2]);
        const __m128i c3 = _mm_set1_epi8(pattern[3]);
        const auto at = [&](size_t i) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        };
        for (; from < end && from + 19 <= text.size(); from += 16) {
            const __m128i m =
                _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(at(from), c0),
                                            _mm_cmpeq_epi8(at(from + 1), c1)),
                              _mm_and_si128(_mm_cmpeq_epi8(at(from + 2), c2),
                                            _mm_cmpeq_epi8(at(from + 3), c3)));
            if (const auto bits = static_cast<unsigned>(_mm_movemask_epi8(m));
                bits != 0)
                return std::min(
                    end, from + static_cast<size_t>(__builtin_ctz(bits)));
        }
    }
#endif
    if (from >= end || from + pattern.size() > text.size())
        return end;
    const void *found =
        memmem(p + from, std::min(text.size(), end + pattern.size() - 1) - from,
               pattern.data(), pattern.size());
    return found == nullptr
               ? end
               : static_cast<size_t>(static_cast<const char *>(found) - p);
}

} // namespace

std::optional<std::string> utf16le(std::string_view key)
{
    std::string out;
    for (size_t at = 0; at < key.size();) {
        const auto b = static_cast<unsigned char>(key[at]);
        const size_t n = b < 0x80       ? 1
                         : b >> 5 == 6  ? 2
                         : b >> 4 == 14 ? 3
                         : b >> 3 == 30 ? 4
                                        : 0;
        if (n == 0 || at + n > key.size())
            return std::nullopt;
        uint32_t c = n == 1 ? b : b & (0x7f >> n);
        for (size_t i = 1; i < n; ++i) {
            const auto k = static_cast<unsigned char>(key[at + i]);
            if (k >> 6 != 2)
                return std::nullopt;
            c = c << 6 | (k & 0x3f);
        }
        // Overlong forms, surrogates and what is past Unicode are not
        // UTF-8.
        constexpr std::array<uint32_t, 5> least{0, 0, 0x80, 0x800, 0x10000};
        if (c < least.at(n) || c > 0x10ffff || (c >= 0xd800 && c < 0xe000))
            return std::nullopt;
        if (c >= 0x10000) {
            put_unit(out, 0xd800 + ((c - 0x10000) >> 10));
            put_unit(out, 0xdc00 + ((c - 0x10000) & 0x3ff));
        } else {
            put_unit(out, c);
        }
        at += n;
    }
    return out;
}

std::string from_utf16le(std::string_view text)
{
    std::string out;
    for (size_t at = 0; at + 1 < text.size(); at += 2) {
        uint32_t c = unit_at(text, at);
        if (c >= 0xd800 && c < 0xdc00 && at + 3 < text.size() &&
            unit_at(text, at + 2) >= 0xdc00 && unit_at(text, at + 2) < 0xe000) {
            c = 0x10000 + ((c - 0xd800) << 10) +
                (unit_at(text, at + 2) - 0xdc00);
            at += 2;
        } else if (c >= 0xd800 && c < 0xe000) {
            c = 0xfffd;
        }
        put_utf8(out, c);
    }
    return out;
}

bool wide_path_unit(unsigned char lo, unsigned char hi)
{
    if (hi != 0)
        return hi >= 0x80 || lo >= 0x80;
    return lo == '/' || lo == '\\' || name_byte(lo);
}

bool wide_path_unit(std::string_view text, size_t at)
{
    return wide_path_unit(static_cast<unsigned char>(text[at]),
                          static_cast<unsigned char>(text[at + 1]));
}

void WideKeys::add(std::string_view key, size_t element)
{
    // A key's first unit holds a NUL byte, which find() looks for first:
    // a key beginning past U+00FF is not looked for in this form.
    const std::optional<std::string> wide = utf16le(key);
    if (!wide || wide->empty() || (*wide)[1] != '\0')
        return;
    keys_[*wide] = element;
    const auto at =
        std::lower_bound(lengths_.begin(), lengths_.end(), wide->size());
    if (at == lengths_.end() || *at != wide->size())
        lengths_.insert(at, wide->size());
    const std::string first = wide->substr(0, 4);
    if (std::find(firsts_.begin(), firsts_.end(), first) == firsts_.end())
        firsts_.push_back(first);
    if (!std::binary_search(units_.begin(), units_.end(), unit_at(first, 0)))
        units_.insert(
            std::lower_bound(units_.begin(), units_.end(), unit_at(first, 0)),
            unit_at(first, 0));
    longest_ = std::max(longest_, wide->size() + 2);
}

std::optional<WideOccurrence> WideKeys::probe(std::string_view text, size_t at,
                                              bool at_end) const
{
    std::optional<WideOccurrence> best;
    for (const size_t length : lengths_) {
        const size_t after = at + length;
        if (after > text.size())
            break;
        // The unit after a key ends it unless it is a name character
        // ("/" and "\\" go on a path, not a name); past the bytes at hand
        // it is not known unless the input ends there.
        const bool goes_on = after + 2 > text.size()
                                 ? !at_end
                                 : wide_path_unit(text, after) &&
                                       unit_at(text, after) != '/' &&
                                       unit_at(text, after) != '\\';
        if (goes_on)
            continue;
        const auto key = keys_.find(text.substr(at, length));
        if (key != keys_.end() && (!best || key->second > best->element))
            best = WideOccurrence{at, length, key->second};
    }
    return best;
}

std::optional<WideOccurrence> WideKeys::find(std::string_view text, size_t from,
                                             size_t limit, bool at_end,
                                             std::string_view behind) const
{
    // Whether the unit before at continues a path, from behind where at
    // is less than a unit into text.
    const auto inside = [&](size_t at) {
        if (at >= 2)
            return wide_path_unit(text, at - 2);
        std::string unit(behind.substr(
            behind.size() - std::min<size_t>(behind.size(), 2 - at)));
        unit.append(text.substr(0, at));
        return unit.size() == 2 && wide_path_unit(unit, 0);
    };
    limit = std::min(limit, text.size());
    if (keys_.empty() || from >= limit)
        return std::nullopt;
    // Each key's first unit holds a NUL byte or the next one does: none in
    // reach, no key.
    const size_t reach = std::min(text.size(), limit + 3) - from;
    const void *nul = memchr(text.data() + from, '\0', reach);
    if (nul == nullptr)
        return std::nullopt;
    const auto z =
        static_cast<size_t>(static_cast<const char *>(nul) - text.data());
    from = std::max(from, z > 2 ? z - 2 : 0);
    if (firsts_.size() > most_firsts) {
        for (size_t at = from; at < limit; ++at)
            if (std::binary_search(units_.begin(), units_.end(),
                                   unit_at(text, at)) &&
                !inside(at))
                if (auto hit = probe(text, at, at_end))
                    return hit;
        return std::nullopt;
    }
    // Where each first unit is next found, searched for once.
    std::array<size_t, most_firsts> next{};
    std::fill(next.begin(), next.end(), from);
    for (;;) {
        size_t best = limit;
        size_t which = 0;
        for (size_t i = 0; i < firsts_.size(); ++i) {
            if (next.at(i) < limit)
                next.at(i) = next_of(text, next.at(i), limit, firsts_[i]);
            if (next.at(i) < best) {
                best = next.at(i);
                which = i;
            }
        }
        if (best >= limit)
            return std::nullopt;
        if (!inside(best))
            if (auto hit = probe(text, best, at_end))
                return hit;
        next.at(which) = best + 1;
    }
}

std::string wide_name_at(std::string_view text, size_t key, size_t &bytes)
{
    size_t end = std::min(key, 2 * longest_name);
    const size_t most = std::min(text.size() & ~size_t{1}, 2 * longest_name);
    while (end + 2 <= most && wide_path_unit(text, end))
        end += 2;
    bytes = end;
    return from_utf16le(text.substr(0, end));
}

} // namespace dirwarp::tool::search
