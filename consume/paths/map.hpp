// map.hpp - the decoded prefix map of dirwarp-paths and its mapping rule.

#ifndef DIRWARP_PATHS_MAP_HPP
#define DIRWARP_PATHS_MAP_HPP

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Pair {
    std::string dst; // replacement prefix
    std::string src; // source prefix
};

using PrefixMap = std::vector<Pair>;

// Errors are fixed texts, printed as they stand.
using Error = const char *;

// The pairs of an encoded value in the order of its elements, or the error
// of its first bad element.  An absent value is an empty map.
std::expected<PrefixMap, Error>
decode(std::optional<std::string_view> prefix_str);

// One side of an element, holding neither ":" nor "=", with "%.", "%+" and
// "%#" decoded to ":", "=" and "%".
std::expected<std::string, Error> dequote(std::string_view side);

// path rewritten by the last pair whose src it starts with, component by
// component, or path itself when no pair applies.
std::string map_prefix(std::string path, const PrefixMap &pm);

#endif
