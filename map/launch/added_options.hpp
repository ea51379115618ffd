// SPDX-License-Identifier: ISC
//
// added_options.hpp - the options the launcher puts before the user's:
// flags' options for this compiler, what its assembler needs, nothing the
// user's own options are to decide.

#ifndef DIRWARP_TOOL_LAUNCH_ADDED_OPTIONS_HPP
#define DIRWARP_TOOL_LAUNCH_ADDED_OPTIONS_HPP

#include "launch/compiler_args.hpp"
#include "launch/identity.hpp"

#include <dirwarp/map.hpp>

#include <string>
#include <vector>

namespace dirwarp::tool::launch {

// The options for map in a call of the compiler id with facts, to stand
// right after its name:
//   - none for a call that compiles nothing (a link without LTO, a query,
//     Clang's -cc1) or for a compiler the launcher does not know;
//   - GCC and rustc let the last matching option win, so the user's, all
//     after these, win;
//   - Clang lets the longest OLD win, so an option whose OLD begins with
//     the OLD of one of the user's is left out: the user's decides there;
//   - Clang, for assembler inputs, gets -fdebug-compilation-dir with the
//     working directory as the map writes it;
//   - a GCC whose driver does not hand -ffile-prefix-map to the assembler
//     gets each as -Wa,--debug-prefix-map for assembler inputs, followed
//     by the user's own, which then win there too.
std::vector<std::string> added_options(const dirwarp::map &map,
                                       const Identity &id, const Facts &facts);

} // namespace dirwarp::tool::launch

#endif
