// SPDX-License-Identifier: ISC
//
// fingerprint.hpp - what makes a finding the same one from run to run:
// the name leaked, where it lies by the file's path and member chain and
// the section, its kind and the element's prefix; never a line or an
// offset, which move when anything before them changes.

#ifndef DIRWARP_TOOL_SCAN_BASELINE_FINGERPRINT_HPP
#define DIRWARP_TOOL_SCAN_BASELINE_FINGERPRINT_HPP

#include "search/finding.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace dirwarp::tool::baseline {

// A finding as a baseline knows it.  Ordered, so that a baseline is
// written sorted: by path, then section, kind, prefix and text.
struct Key {
    search::Chain path;
    std::string section;
    search::Kind kind = search::Kind::data;
    std::string prefix; // the element's source prefix, or the -e prefix
    std::string text;
};

bool operator==(const Key &a, const Key &b);
bool operator<(const Key &a, const Key &b);

Key key_of(const search::Finding &f);

// The key's fields as JSON members, without braces:
//   "path":["a.deb","usr/bin/x"],"section":".debug_str",
//   "kind":"debug-info","prefix":"/b","text":"/b/x.c"
// ("section" only when there is one).
void key_members(const Key &k, std::string &out);

// 16 hexadecimal digits of a 64-bit FNV-1a hash of key_members, for a
// service that follows a finding by a short fingerprint.
std::string fingerprint(const Key &k);

// How a finding stands against a baseline.
enum class State {
    none,      // no baseline given
    fresh,     // not in it ("new")
    unchanged, // in it
    absent,    // in it, not found any more
};

// "new", "unchanged", "absent"; "" for none.
std::string_view state_name(State s);

// "debug-info" => Kind::debug_info; nullopt for a name that is none.
std::optional<search::Kind> kind_named(std::string_view name);

} // namespace dirwarp::tool::baseline

#endif
