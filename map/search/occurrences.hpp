// SPDX-License-Identifier: ISC
//
// occurrences.hpp - where the source prefixes of a map occur in text or
// binary data: the rule that scan reports by and rewrite replaces by.
//
// An element's key is its source prefix without trailing slashes; keys
// that are then empty are not looked for.  A key occurs at a position when
// its bytes stand there and
// - the byte after it is not a name byte (an ASCII letter or digit, ".",
//   "_", "-", "+", "~", or a byte above 0x7f), or the input ends there;
// - a path begins there: not inside a longer one (see Lead).
// Of the keys that occur at one position the rightmost element wins, and
// the search goes on after it, so occurrences never overlap, and a path
// holds one at most: its bytes after the first are all inside it.

#ifndef DIRWARP_TOOL_SEARCH_OCCURRENCES_HPP
#define DIRWARP_TOOL_SEARCH_OCCURRENCES_HPP

#include "search/wide_keys.hpp"

#include <dirwarp/map.hpp>

#include <array>
#include <bitset>
#include <cstddef>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dirwarp::tool::search {

// What the bytes before a position say of a path beginning there, read
// from the input's start one byte at a time: a name byte or "/" continues
// a path, any other byte ends one, and a key beginning with "/" may still
// begin after slashes ("file:///") or an option ("-I") that a path does
// not begin.  A key beginning with "/" occurs where the lead is not
// inside, any other key only where it is open:
//
//   before the key "/b" or "b"     lead      "/b"  "b"
//   (the input's start)            open      yes   yes
//   " "  "\t"  "\n"  "\""  "'"     open      yes   yes
//   "="  ":"  "("  ","             open      yes   yes
//   "file://"  " //"  "-I/"        slashes   yes   no
//   "-I"  "--prefix"  "-x_1-"      option    yes   no
//   "a"  "/opt/foo"  "x/"  "./"    inside    no    no
//   "../"  "~"  "\xe9"  "a-I"      inside    no    no
//   "/x//"  "x."  "a-"  ".-I"      inside    no    no
enum class Lead : unsigned char {
    open,    // the input's start, or after a byte that ends a path
    slashes, // "/" after open, option or slashes
    option,  // "-" after open, then letters, digits, "_" or "-"
    inside,  // a name byte or "/" that continues a path
};

// The lead at text[at], where before is the one at text's start:
//   ("x -I/b", 4, open) => option    ("x/b", 1, open) => inside
//   ("//b", 2, open) => slashes      ("b", 0, inside) => inside
// The bytes looked at are at most those of the path that at is in.
Lead lead_at(std::string_view text, size_t at, Lead before);

struct Occurrence {
    size_t at;
    size_t length;
    size_t element;    // from 1, in value order
    bool wide = false; // the key as UTF-16LE
};

class Occurrences {
  public:
    explicit Occurrences(const dirwarp::map &map);

    // The elements that are not looked for, in value order.
    [[nodiscard]] const std::vector<size_t> &unsought() const
    {
        return unsought_;
    }
    // The length of the longest key, 0 when there is none.
    [[nodiscard]] size_t longest() const { return longest_; }

    // Looks for each key as UTF-16LE too, where a cheap look finds NUL
    // bytes, as scan does in what Windows programs store: not for
    // rewrite, which writes replacements in the map's own form only.
    void seek_utf16();

    // The first occurrence in text that begins in [from, limit).  before is
    // the lead at text's start (Lead::open when text begins the input); at_end
    // tells whether text ends it.  Bytes past limit are looked at only to
    // end a key, so limit must leave room for the longest key and one byte
    // more unless text ends the input.
    // behind holds the two bytes before text's start (fewer at the
    // input's), for a key looked for as UTF-16LE.
    [[nodiscard]] std::optional<Occurrence>
    find(std::string_view text, size_t from, size_t limit, Lead before,
         bool at_end, std::string_view behind = {}) const;

  private:
    // The lengths of the keys of one kind (absolute or relative), probed in
    // turn.
    struct KeyLengths {
        std::vector<size_t> lengths; // ascending, each once
        void add(size_t length);
    };

    // Where may_begin(text, at).
    [[nodiscard]] std::optional<Occurrence>
    find_bytes(std::string_view text, size_t from, size_t limit, Lead before,
               bool at_end) const;
    [[nodiscard]] std::optional<Occurrence> probe(std::string_view text,
                                                  size_t at,
                                                  const KeyLengths &kind,
                                                  bool at_end) const;
    [[nodiscard]] bool may_begin(std::string_view text, size_t at) const;
    [[nodiscard]] size_t next_slash(std::string_view text, size_t from,
                                    size_t limit) const;

    std::unordered_map<std::string_view, size_t> keys_;
    KeyLengths absolute_;
    KeyLengths relative_;
    // The first two bytes of every key of two bytes or more, and the bytes
    // that are a key alone: a cheap test before the lengths are probed.
    std::bitset<65536> first_two_;
    std::bitset<256> single_;
    std::bitset<256> relative_start_;
    std::vector<char> seconds_; // the second bytes of the absolute keys
    std::vector<size_t> unsought_;
    WideKeys wide_;
    size_t longest_ = 0;
};

// What is looked for of an element's source prefix: all but its trailing
// slashes.
std::string_view key_of(std::string_view source);

// Says once on standard error which elements of map are not looked for.
void report_unsought(const dirwarp::map &map, const Occurrences &keys);

// Whether c can continue a file name in text.
inline bool name_byte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-' ||
           c == '+' || c == '~' || c > 0x7f;
}

} // namespace dirwarp::tool::search

#endif
