// SPDX-License-Identifier: ISC
//
// unnamed_file.hpp - a temporary file without a name (O_TMPFILE), which
// nothing can leave behind: it goes with its last descriptor.

#ifndef DIRWARP_TOOL_COMMON_FILES_UNNAMED_FILE_HPP
#define DIRWARP_TOOL_COMMON_FILES_UNNAMED_FILE_HPP

namespace dirwarp::tool {

// A new unnamed file, mode 0600 and close-on-exec, in the directory path
// names relative to the one open at dir (AT_FDCWD for the working one),
// open for access (O_WRONLY or O_RDWR).  The descriptor, or -1 with errno
// set: EOPNOTSUPP, EISDIR or EINVAL where the file system has no unnamed
// files.
//   unnamed_file(dir, ".", O_WRONLY) => a file that can be linked in dir
int unnamed_file(int dir, const char *path, int access);

// An unnamed file for reading and writing in $TMPDIR, or /tmp where that
// is unset or empty; the descriptor, or -1 with errno set.
int unnamed_temp_file();

} // namespace dirwarp::tool

#endif
