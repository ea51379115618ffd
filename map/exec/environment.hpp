// SPDX-License-Identifier: ISC
//
// environment.hpp - what exec sets in the environment of a build: the map
// with the entries known now, and the launcher for each build system.

#ifndef DIRWARP_TOOL_EXEC_ENVIRONMENT_HPP
#define DIRWARP_TOOL_EXEC_ENVIRONMENT_HPP

#include "launch/call_map.hpp"

#include <optional>
#include <string>
#include <vector>

namespace dirwarp::tool::exec {

// One variable to set, and why, for -v.
struct Setting {
    std::string name;
    std::string value;
};

// The variables that make each build system call launcher (a path), read
// against the environment as it is:
//   CMAKE_C_COMPILER_LAUNCHER, CMAKE_CXX_COMPILER_LAUNCHER: launcher, or
//     launcher;THE-OLD-ONE (CMake's list) to run before one already set;
//   RUSTC_WRAPPER: launcher; when another wrapper is set, that one stays
//     and CARGO_ENCODED_RUSTFLAGS gets rustc's options for map (after
//     RUSTFLAGS' words or the old value, which it replaces for cargo);
//   CC, CXX, ASM: "launcher cc", "launcher c++", "launcher cc", or the launcher
//   before the
//     compiler already set; LDSHARED, when set, likewise, and otherwise
//     Python's builds take it from CC;
//   GOFLAGS: -trimpath added.
// A variable that already calls the launcher is left as it is.
std::vector<Setting> launcher_settings(const std::string &launcher,
                                       const dirwarp::map &map);

// The word for a shell, make, meson and Python: word as it is when it
// holds nothing they split at, else in single quotes.
std::string shell_word(const std::string &word);

} // namespace dirwarp::tool::exec

#endif
