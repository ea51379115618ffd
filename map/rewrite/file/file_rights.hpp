// SPDX-License-Identifier: ISC
//
// file_rights.hpp - a new file given every right of the one it replaces:
// owner, group, mode bits and extended attributes (POSIX ACLs and file
// capabilities among them).

#ifndef DIRWARP_TOOL_REWRITE_FILE_FILE_RIGHTS_HPP
#define DIRWARP_TOOL_REWRITE_FILE_FILE_RIGHTS_HPP

#include <string>
#include <vector>

#include <sys/stat.h>

namespace dirwarp::tool::rewrite {

// Gives the file open at out the owner, group, attributes and mode of the
// file open at in, whose status is st, once out's contents are all
// written: a write clears set-user-ID and set-group-ID bits and file
// capabilities, and a change of owner clears them again, so the owner
// comes first and the mode last.  What could not be given, checked on the
// file itself, one phrase each ("the group 50 (Operation not permitted)");
// none when all was.
std::vector<std::string> give_rights(int in, int out, const struct stat &st);

} // namespace dirwarp::tool::rewrite

#endif
