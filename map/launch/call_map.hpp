// SPDX-License-Identifier: ISC
//
// call_map.hpp - the map one compiler call is given: the map in the
// environment and, below it, the temporary directories the call works in,
// known only now.

#ifndef DIRWARP_TOOL_LAUNCH_CALL_MAP_HPP
#define DIRWARP_TOOL_LAUNCH_CALL_MAP_HPP

#include <dirwarp/map.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dirwarp::tool::launch {

// The variable that holds, as a map value, the roots of temporary build
// directories: an element NEW=ROOT says that every directory directly
// under ROOT that a call works in or names is written as NEW.
inline constexpr const char *temp_roots_variable = "DIRWARP_TEMP_ROOTS";

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The pairs (replacement, source) of map in value order.
Pairs pairs_of(const dirwarp::map &map);

// The value of pairs, each side escaped: {{"/r", "/a:b"}} => "/r=/a%.b".
std::string value_of(const Pairs &pairs);

// ROOT/X for each root of roots that name, or the working directory cwd,
// lies in, as elements NEW=ROOT/X; a name counts where it starts a word or
// follows "=" or an option's letters ("-I/tmp/x/include"):
//   roots {"/b", "/tmp"}, cwd "/tmp/pip-1/src", words {"-I/tmp/q/inc"}
//   => {"/b", "/tmp/pip-1"}, {"/b", "/tmp/q"}
Pairs temp_entries(const dirwarp::map &roots, std::string_view cwd,
                   const std::vector<std::string> &words);

// The working directory as compilers name it: $PWD when it names the same
// directory as getcwd, else getcwd's; empty when there is none.
std::string compiler_directory();

// The map of the call: the entries of temp_entries first, so that every
// element of the map in the environment wins over them, then that map.
// Nothing after saying why either value is refused.
std::optional<dirwarp::map> call_map(const std::vector<std::string> &words);

} // namespace dirwarp::tool::launch

#endif
