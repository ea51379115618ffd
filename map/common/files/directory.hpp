// SPDX-License-Identifier: ISC
//
// directory.hpp - directories opened so that the work in them is relative
// to them, and the entries read from one.

#ifndef DIRWARP_TOOL_COMMON_FILES_DIRECTORY_HPP
#define DIRWARP_TOOL_COMMON_FILES_DIRECTORY_HPP

#include <functional>
#include <string>

#include <dirent.h>

namespace dirwarp::tool {

// Opens the directory name for reading, a symbolic link followed as in any
// name: "." => the working directory, "/usr/lib" => /usr/lib.  The
// descriptor (close-on-exec), or -1 with errno set (ENOTDIR for a name that
// is no directory).
int open_directory(const std::string &name);

// Opens entry, one component, of the directory open at parent, never
// following a symbolic link: "lib" of /usr => /usr/lib.  The descriptor,
// or -1 with errno set (ELOOP or ENOTDIR for a link, ENOTDIR for another
// file).
int open_directory_at(int parent, const std::string &entry);

// Hands use each entry of the directory open at fd, "." and ".." among
// them, in the order the system keeps them; fd stays open, its offset at
// the end.  Returns false with errno set when the directory could not be
// read to its end.
bool read_directory(int fd, const std::function<void(const dirent &)> &use);

// The working directory, ending in '/', as a base for names relative to
// it: "/home/u/" (or "/"); "" when it cannot be had.
std::string working_dir();

} // namespace dirwarp::tool

#endif
