// SPDX-License-Identifier: ISC
//
// glob.hpp - a glob of --exclude, --include or --exclude-dir against the
// path of a file found under an operand, of a named file, or of a member
// as its container stores it.

#ifndef DIRWARP_TOOL_SELECT_GLOB_HPP
#define DIRWARP_TOOL_SELECT_GLOB_HPP

#include <string_view>

namespace dirwarp::tool::select {

// path without what says nothing of where it lies: leading "./" and "/",
// a trailing "/" (a directory member).
//   "./usr/share/" => "usr/share"      "/etc/x" => "etc/x"
std::string_view plain_path(std::string_view path);

// Whether glob matches path (taken as plain_path gives it).  A glob
// without "/" (or with one at its end only) is matched against the last
// name of the path; one with "/" against the whole path, from its start
// (a leading "/" is dropped, so "/x" is "x" anchored).  Each name of the glob
// is matched against one name of the path by fnmatch(3) without flags ("*",
// "?", "[...]" never cross a "/"), and a name "**" matches any number of names,
// none too.
//   "*.gz", "usr/share/doc/x/changelog.gz" => true
//   "doc/*.gz", "usr/share/doc/x/changelog.gz" => false
//   "**/doc/**", "usr/share/doc/x/changelog.gz" => true
//   "usr/*/doc", "usr/share/doc" => true
bool glob_matches(std::string_view glob, std::string_view path);

// Whether glob matches a directory that path lies in: "a", "a/b" for
// "a/b/c".
//   "testdata", "src/testdata/bad.zip" => true
//   "testdata", "src/testdata" => false
bool glob_matches_above(std::string_view glob, std::string_view path);

} // namespace dirwarp::tool::select

#endif
