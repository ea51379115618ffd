// SPDX-License-Identifier: ISC
//
// identity.hpp - which compiler a program is, what it asks of its version,
// and the line the cache keeps of it.

#ifndef DIRWARP_TOOL_LAUNCH_IDENTITY_HPP
#define DIRWARP_TOOL_LAUNCH_IDENTITY_HPP

#include <optional>
#include <string>
#include <string_view>

namespace dirwarp::tool::launch {

enum class Family { other, gcc, clang, rustc };

struct Identity {
    Family family = Family::other;
    int major = 0; // of the version
    // Whether the driver hands its -ffile-prefix-map to the assembler as
    // --debug-prefix-map (GCC's drivers differ by version and packager).
    bool assembler_gets_map = true;

    bool operator==(const Identity &) const = default;
};

// The family and major version that the first lines of `COMPILER
// --version` name; assembler_gets_map is left true:
//   "gcc (Debian 12.2.0-14) 12.2.0\nCopyright (C) 2022 Free Software
//    Foundation, Inc.\n..."            => gcc 12
//   "Debian clang version 14.0.6\n..." => clang 14
//   "rustc 1.63.0 (4b91a6ea7 2022-08-08)\n" => rustc 1
//   "tcc version 0.9.27\n"             => other
Identity from_version_text(std::string_view text);

// What the program at path is: it is asked for its version and, for GCC,
// how it calls the assembler.  other when it cannot say.
Identity identify(const std::string &path);

// The identity as one line of text, and back:
//   {gcc, 12, false} => "gcc 12 as-without-map"; "clang 14 as-with-map"
//   => {clang, 14, true}; "nonsense" => nothing
std::string identity_line(const Identity &id);
std::optional<Identity> identity_of_line(std::string_view line);

} // namespace dirwarp::tool::launch

#endif
