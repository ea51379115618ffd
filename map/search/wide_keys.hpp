// SPDX-License-Identifier: ISC
//
// wide_keys.hpp - the source prefixes as UTF-16LE, the form Windows
// programs store paths in (MSVC's and MinGW's debug directories, resources,
// wide string literals): looked for by scan beside the keys' own bytes,
// never by rewrite, which could not write the replacement in that form.

#ifndef DIRWARP_TOOL_SEARCH_WIDE_KEYS_HPP
#define DIRWARP_TOOL_SEARCH_WIDE_KEYS_HPP

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dirwarp::tool::search {

// key, UTF-8, as UTF-16LE, or nothing when it is not UTF-8.
//   "D:\\a" => "D\0:\0\\\0a\0"       "\xe9" => nothing
//   "/\xc3\xa9" => "/\0\xe9\0"
std::optional<std::string> utf16le(std::string_view key);

// The UTF-16LE text as UTF-8, a unit that is not a character (a lone
// surrogate) as U+FFFD.
//   "D\0:\0\\\0a\0" => "D:\\a"
std::string from_utf16le(std::string_view text);

// Whether the UTF-16LE unit of the bytes lo and hi continues a path: a
// name character (as name_byte takes it, and any beyond ASCII), "/" or
// "\\"; but not a unit of two ASCII bytes, which in what holds a path as
// UTF-16LE is more likely two characters of text in one byte each, seen
// one byte off.
bool wide_path_unit(unsigned char lo, unsigned char hi);
bool wide_path_unit(std::string_view text, size_t at);

struct WideOccurrence {
    size_t at;
    size_t length; // in bytes
    size_t element;
};

class WideKeys {
  public:
    // The key of element, in value order: a later one with the same key
    // wins.
    void add(std::string_view key, size_t element);
    [[nodiscard]] bool empty() const { return keys_.empty(); }
    // The length in bytes of the longest, and the unit after it.
    [[nodiscard]] size_t longest() const { return longest_; }

    // The first occurrence that begins in [from, limit): the key's units
    // where the unit before does not continue a path and the one after is
    // not a name character.  Bytes past limit are looked at only to end a
    // key; at_end tells whether text ends the input.  Where no NUL byte
    // lies in the range, which holds for all text in one byte a character,
    // nothing more is looked at.
    // behind holds the two bytes before text's start, or fewer at the
    // input's.
    [[nodiscard]] std::optional<WideOccurrence>
    find(std::string_view text, size_t from, size_t limit, bool at_end,
         std::string_view behind = {}) const;

  private:
    [[nodiscard]] std::optional<WideOccurrence>
    probe(std::string_view text, size_t at, bool at_end) const;

    std::map<std::string, size_t, std::less<>> keys_;
    std::vector<size_t> lengths_; // ascending, each once
    // The first two units of the keys (one of a key of one), and the
    // first units as numbers in order: each of a few is looked for on its
    // own, more are tried at every byte.
    static constexpr size_t most_firsts = 8;
    std::vector<std::string> firsts_;
    std::vector<uint32_t> units_;
    size_t longest_ = 0;
};

// The file name a UTF-16LE occurrence of key bytes begins at text's
// start, as UTF-8, and how many bytes of text it takes: up to the first
// unit that does not continue a path, at most longest_name units.
std::string wide_name_at(std::string_view text, size_t key, size_t &bytes);

} // namespace dirwarp::tool::search

#endif
