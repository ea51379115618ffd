// SPDX-License-Identifier: ISC
//
// spellings.hpp - the prefix-map options of the compilers as they are
// spelled: the ones flags writes and from-flags reads.

#ifndef DIRWARP_TOOL_FLAGS_SPELLINGS_HPP
#define DIRWARP_TOOL_FLAGS_SPELLINGS_HPP

#include <algorithm>
#include <iterator>
#include <string_view>

namespace dirwarp::tool::flags {

// The compilers that take an option, one bit each.
enum Taker : unsigned { by_gcc = 1U, by_clang = 2U, by_rustc = 4U };

// One option, given as OPTION=OLD=NEW (rustc's also as OPTION OLD=NEW).
struct Spelling {
    // The names it rewrites: "file" for every kind GCC and Clang have,
    // "rustc" for rustc's one option, which rewrites every name.
    std::string_view kind;
    std::string_view option;
    unsigned takers;
};

inline constexpr Spelling spellings[] = {
    {"file", "-ffile-prefix-map", by_gcc | by_clang},
    {"debug", "-fdebug-prefix-map", by_gcc | by_clang},
    {"macro", "-fmacro-prefix-map", by_gcc | by_clang},
    {"profile", "-fprofile-prefix-map", by_gcc},
    {"coverage", "-fcoverage-prefix-map", by_clang},
    {"rustc", "--remap-path-prefix", by_rustc},
};

// The option of kind that taker takes, or nullptr:
//   (by_gcc, "debug") => -fdebug-prefix-map
//   (by_gcc, "coverage") => nullptr
//   (by_rustc, "rustc") => --remap-path-prefix
constexpr const Spelling *spelling(unsigned taker, std::string_view kind)
{
    const Spelling *found = std::find_if(
        std::begin(spellings), std::end(spellings), [&](const Spelling &c) {
            return (c.takers & taker) != 0 && c.kind == kind;
        });
    return found != std::end(spellings) ? found : nullptr;
}

// The option that arg gives with its value after "=", or nullptr:
// "-fmacro-prefix-map=/a=/b" => -fmacro-prefix-map; "-ffile-prefix-map",
// "-ffile-prefix-mapx=/a=/b" => nullptr.
constexpr const Spelling *spelling_of(std::string_view arg)
{
    const Spelling *found = std::find_if(
        std::begin(spellings), std::end(spellings), [&](const Spelling &c) {
            return arg.starts_with(c.option) && arg.size() > c.option.size() &&
                   arg[c.option.size()] == '=';
        });
    return found != std::end(spellings) ? found : nullptr;
}

} // namespace dirwarp::tool::flags

#endif
