// SPDX-License-Identifier: ISC
//
// compiler_args.hpp - what a compiler's arguments say about the call: what
// it compiles, whether it links under LTO, the prefix-map options the user
// gave.  Response files (@FILE) are read for it, never rewritten.

#ifndef DIRWARP_TOOL_LAUNCH_COMPILER_ARGS_HPP
#define DIRWARP_TOOL_LAUNCH_COMPILER_ARGS_HPP

#include "launch/identity.hpp"

#include <span>
#include <string>
#include <vector>

namespace dirwarp::tool::launch {

struct Facts {
    // A file the compiler itself compiles (C, C++, assembler, a crate).
    bool source_input = false;
    // A file only the linker takes (.o, .a, .so, anything unknown).
    bool linker_input = false;
    // -c, -S, -E, -M or -MM: no link step follows.
    bool no_link = false;
    bool assembler_input = false; // .s, .S, .sx, -x assembler...
    bool lto = false;             // -flto in any form, not undone
    bool frontend = false;        // clang -cc1 or -cc1as: no driver
    bool query_only = false;      // rustc -V, -vV, --version
    // -fdebug-compilation-dir or -ffile-compilation-dir given.
    bool user_directory = false;
    // The OLD of each prefix-map option given, as the compiler splits it.
    std::vector<std::string> user_olds;
    // OLD=NEW of each -ffile-prefix-map and -fdebug-prefix-map given, for
    // the assembler.
    std::vector<std::string> user_debug_maps;
    // Every argument, response files expanded: where the names are.
    std::vector<std::string> words;
};

// The arguments of family's compiler (those after its name) read with
// each @FILE that can be read expanded as the compiler expands it: GCC and
// Clang split it into words by blanks, quotes and backslashes, rustc takes
// one argument a line.  Nested files are read to a depth of 8 and 4 MiB in
// all; beyond that, and for a file that cannot be read, @FILE stays a word.
Facts facts_of(std::span<char *const> args, Family family);

// Words of a GCC response file:
//   "-c 'a b.c' \"-DX=\\\"y\\\"\"\n-O2" => -c, a b.c, -DX="y", -O2
std::vector<std::string> response_words(std::string_view text);

} // namespace dirwarp::tool::launch

#endif
