// SPDX-License-Identifier: ISC
//
// file_name.hpp - a file name, and the chain of members within a file, as
// scan and rewrite show them.

#ifndef DIRWARP_TOOL_COMMON_TEXT_FILE_NAME_HPP
#define DIRWARP_TOOL_COMMON_TEXT_FILE_NAME_HPP

#include <string>
#include <string_view>
#include <vector>

namespace dirwarp::tool {

// name as it is when that cannot be misread: no ":" (which ends the name
// in a report), no byte a terminal acts on (C0 and C1 controls, DEL), no
// byte that is not UTF-8 (some terminals take a lone 0x9b for an escape),
// no backslash and no leading double quote.  Any other name in double
// quotes as dirwarp::quote writes it, the controls escaped (a lone byte
// from 0xa0 on, which no terminal acts on, stays as it is); a name shown
// beginning with a double quote is therefore always quoted.
//   "/b/p/q.c" => /b/p/q.c       "a:1" => "a:1"      "" => ""
//   "a\x9b"    => "a\233"        "a\xe9" => "a\xe9"
std::string shown_name(std::string_view name);

// name as a list of names shows it, one a line, as grep -l does: as it is
// unless a terminal would act on it or misread it (a C0 or C1 control, a
// newline among them, DEL, bytes that are not UTF-8), then as shown_name
// quotes it.  ":", "," and blanks stay as they are.
//   "a,b:c.txt" => a,b:c.txt     "a\nb" => "a\nb"
std::string listed_name(std::string_view name);

// name in a "---" or "+++" line of a unified diff, as patch and git apply
// read it: as it is, or quoted in C's way where it holds what they would
// cut or misread (a control, a tab or newline among them; bytes that are
// not UTF-8; a blank at either end; a leading double quote).
//   "a b" => a b     " a" => " a"     "a\tb" => "a\tb"
std::string diff_name(std::string_view name);

// An argument as a usage error echoes it: in single quotes, or as
// shown_name shows it when that differs from the argument (it holds what
// a terminal would act on, or a quote of its own).
//   "-x" => '-x'      "-\x1b[2J" => "-\033[2J"
std::string echoed(std::string_view arg);

// A file and the members within it, each inside the one before: the names
// shown as shown_name does, "!" between them (a name holding "!" is
// quoted).
std::string shown_chain(const std::vector<std::string> &chain);

} // namespace dirwarp::tool

#endif
