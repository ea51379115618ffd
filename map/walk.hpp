// SPDX-License-Identifier: ISC
//
// walk.hpp - the files that scan reads for its operands.

#ifndef DIRWARP_MAP_WALK_HPP
#define DIRWARP_MAP_WALK_HPP

#include <functional>
#include <string>

struct File {
    std::string name;
    bool walked; // found in a directory rather than named
};

// Hands the files of operand to add as they are found: the operand itself,
// or with recursive and a directory, the regular files under it in name
// order.
// Symbolic links met in a directory are not followed, nor are other
// special files read; a directory met again below itself (a loop) is not
// entered twice.  Returns false after reporting on standard error a
// directory that could not be read or a loop.
bool collect(const std::string &operand, bool recursive,
             const std::function<void(File)> &add);

#endif
