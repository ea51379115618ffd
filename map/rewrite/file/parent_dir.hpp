// SPDX-License-Identifier: ISC
//
// parent_dir.hpp - the directory of a file to rewrite, opened once so that
// every later step is relative to it.

#ifndef DIRWARP_TOOL_REWRITE_FILE_PARENT_DIR_HPP
#define DIRWARP_TOOL_REWRITE_FILE_PARENT_DIR_HPP

#include <cstddef>
#include <string>
#include <string_view>

namespace dirwarp::tool::rewrite {

// Opens the directory that holds name, and sets base to name's last
// component (trailing slashes dropped).  The first followed bytes of name
// are resolved as any name is; the directories after them are entered one
// by one without following a symbolic link, as the walk found them.  The
// descriptor, or -1 with errno set.
int open_parent(std::string_view name, size_t followed, std::string &base);

} // namespace dirwarp::tool::rewrite

#endif
