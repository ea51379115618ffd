// SPDX-License-Identifier: ISC
//
// flags.hpp - a map as the prefix-map options of a compiler, chosen so that
// the name the compiler writes is the one dirwarp-strings prints for it, and
// what the options cannot say.

#ifndef DIRWARP_TOOL_FLAGS_FLAGS_HPP
#define DIRWARP_TOOL_FLAGS_FLAGS_HPP

#include <dirwarp/map.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dirwarp::tool::flags {

// Where the options give another name than the map: the element it
// concerns (from 1), why, and the prefix of the names that differ (empty
// when why says it all).
struct Shortfall {
    size_t element;
    std::string why;
    std::string names;
};

// The OLD=NEW argument of one option, and the element it is for.
struct Argument {
    std::string text;
    size_t element;
};

// The options in the order they are to be given.
struct Plan {
    std::vector<Argument> arguments;
    std::vector<Shortfall> shortfalls;
};

// For GCC (last option wins) and Clang (longest OLD wins): both compare
// plain bytes, with no "/" boundary.  compiler names the compiler in the
// warnings; for_clang chooses which "=" ends OLD.
Plan prefix_plan(const dirwarp::map &map, std::string_view compiler,
                 bool for_clang);

// For rustc, whose --remap-path-prefix compares whole components and lets
// the last option win.
Plan rustc_plan(const dirwarp::map &map);

// The entries beside a path's last component whose names begin with it
// and go on (for /t/a: /t/ab, /t/a.c): the names a plain byte prefix takes
// beyond the "/" boundary.  Each directory is read once, its names kept in
// order, so that those beginning with a name are one range of them.
class Siblings {
  public:
    std::vector<std::string> of(std::string_view path);

  private:
    std::unordered_map<std::string, std::vector<std::string>> names_;
};

} // namespace dirwarp::tool::flags

#endif
