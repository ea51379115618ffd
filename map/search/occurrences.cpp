// SPDX-License-Identifier: ISC
//
// occurrences.cpp - the keys of a map, indexed so that the search costs per
// byte what it costs whatever the number of elements: candidates only where
// a key can begin, and there only the lengths that keys have, at bytes that
// can end one.

#include "search/occurrences.hpp"

#include "common/messages.hpp"

#include <dirwarp/map_format.hpp>

#include <algorithm>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dirwarp::tool::search {

namespace {

size_t pair_of(std::string_view text, size_t at)
{
    return static_cast<size_t>(static_cast<unsigned char>(text[at])) << 8 |
           static_cast<unsigned char>(text[at + 1]);
}

bool path_byte(unsigned char c)
{
    return c == '/' || name_byte(c);
}

bool option_byte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// The leads at rising positions of one text.  A lead other than inside
// needs the path before it to be slashes, after bytes an option may be
// made of: that much is read back, and no more, so a byte is read a
// bounded number of times however many keys may begin in a path.
class Leads {
  public:
    Leads(std::string_view text, Lead before)
        : text_(text), before_(before), lead_(before)
    {
    }

    // Whether the lead at at is open, which the byte before it tells alone.
    [[nodiscard]] bool open_at(size_t at) const
    {
        return at == 0 ? before_ == Lead::open
                       : !path_byte(static_cast<unsigned char>(text_[at - 1]));
    }

    Lead at(size_t at)
    {
        if (at != known_)
            lead_ = open_at(at) ? Lead::open : walk(at);
        known_ = at;
        return lead_;
    }

  private:
    // Kept out of the loops that call at, which it would slow by its
    // registers for the few candidates that need it.
    [[nodiscard, gnu::noinline]] Lead walk(size_t at) const
    {
        size_t slashes = at;
        while (slashes > 0 && text_[slashes - 1] == '/') {
            // Slashes since the position asked for before: its lead goes on.
            if (slashes == known_)
                return lead_ == Lead::inside ? Lead::inside : Lead::slashes;
            --slashes;
        }
        size_t option = slashes;
        while (option > 0 &&
               option_byte(static_cast<unsigned char>(text_[option - 1])))
            --option;
        // A path that began before them with other bytes goes on.
        if (option > 0 &&
            path_byte(static_cast<unsigned char>(text_[option - 1])))
            return Lead::inside;
        const Lead start = option > 0 ? Lead::open : before_;
        Lead lead = start;
        if (option < slashes)
            lead = start == Lead::option ||
                           (start == Lead::open && text_[option] == '-')
                       ? Lead::option
                       : Lead::inside;
        if (slashes < at && lead != Lead::inside)
            lead = Lead::slashes;
        return lead;
    }

    std::string_view text_;
    Lead before_;
    size_t known_ = 0; // the last position asked for
    Lead lead_;        // its lead
};

} // namespace

Lead lead_at(std::string_view text, size_t at, Lead before)
{
    return Leads(text, before).at(at);
}

std::string_view key_of(std::string_view source)
{
    return dirwarp::prefix_key(source);
}

void Occurrences::KeyLengths::add(size_t length)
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
        if (key[0] == '/' && std::find(seconds_.begin(), seconds_.end(),
                                       key[1]) == seconds_.end())
            seconds_.push_back(key[1]); // an absolute key has two bytes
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
                                             const KeyLengths &kind,
                                             bool at_end) const
{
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

// The first "/" in [from, limit) that some absolute key may begin at, or
// limit.  Where the machine has SSE2, sixteen positions are tried at once
// for a "/" followed by the second byte of a key (when keys have at most
// four of them), which is rare in text, and only those are looked at.
size_t Occurrences::next_slash(std::string_view text, size_t from,
                               size_t limit) const
{
    const char *p = text.data();
#if defined(__SSE2__)
    const __m128i slash = _mm_set1_epi8('/');
    __m128i any = _mm_set1_epi8(static_cast<char>(-1));
    for (; from < limit && from + 17 <= text.size(); from += 16) {
        const __m128i here =
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + from));
        __m128i mask = _mm_cmpeq_epi8(here, slash);
        if (seconds_.size() <= 4) {
            const __m128i next = _mm_loadu_si128(
                reinterpret_cast<const __m128i *>(p + from + 1));
            any = _mm_setzero_si128();
            for (const char c : seconds_)
                any = _mm_or_si128(any, _mm_cmpeq_epi8(next, _mm_set1_epi8(c)));
        }
        for (auto bits = static_cast<unsigned>(
                 _mm_movemask_epi8(_mm_and_si128(mask, any)));
             bits != 0; bits &= bits - 1) {
            const size_t at = from + static_cast<size_t>(__builtin_ctz(bits));
            if (at >= limit)
                return limit;
            if (first_two_.test(pair_of(text, at)))
                return at;
        }
    }
#endif
    for (; from < limit; ++from)
        if (p[from] == '/' && from + 1 < text.size() &&
            first_two_.test(pair_of(text, from)))
            return from;
    return limit;
}

void Occurrences::seek_utf16()
{
    // In value order, so that a later element's key wins as it does here.
    std::vector<std::pair<size_t, std::string_view>> keys;
    keys.reserve(keys_.size());
    for (const auto &[key, element] : keys_)
        keys.emplace_back(element, key);
    std::sort(keys.begin(), keys.end());
    for (const auto &[element, key] : keys)
        wide_.add(key, element);
    longest_ = std::max(longest_, wide_.longest());
}

std::optional<Occurrence> Occurrences::find(std::string_view text, size_t from,
                                            size_t limit, Lead before,
                                            bool at_end,
                                            std::string_view behind) const
{
    std::optional<Occurrence> hit =
        find_bytes(text, from, limit, before, at_end);
    if (wide_.empty())
        return hit;
    // A wide one only before the first of the bytes' own.
    if (const auto w =
            wide_.find(text, from, hit ? hit->at : limit, at_end, behind))
        return Occurrence{w->at, w->length, w->element, true};
    return hit;
}

std::optional<Occurrence> Occurrences::find_bytes(std::string_view text,
                                                  size_t from, size_t limit,
                                                  Lead before,
                                                  bool at_end) const
{
    limit = std::min(limit, text.size());
    Leads leads(text, before);
    if (relative_.lengths.empty()) {
        // Absolute keys alone: every candidate is a "/".
        for (size_t at; (at = next_slash(text, from, limit)) < limit;
             from = at + 1)
            if (leads.at(at) != Lead::inside)
                if (auto hit = probe(text, at, absolute_, at_end))
                    return hit;
        return std::nullopt;
    }
    for (size_t at = from; at < limit; ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        std::optional<Occurrence> hit;
        if (c == '/') {
            if (may_begin(text, at) && leads.at(at) != Lead::inside)
                hit = probe(text, at, absolute_, at_end);
        } else if (relative_start_.test(c) && may_begin(text, at) &&
                   leads.open_at(at)) {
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
        say({.text = "element " + std::to_string(i) + ": source " +
                     dirwarp::quote(map.at(i).source) +
                     " is empty without its trailing slashes: not looked for"});
}

} // namespace dirwarp::tool::search
