// SPDX-License-Identifier: ISC
//
// file_state.hpp - what tells that a file is still the one that was read:
// its identity, size and change times.

#ifndef DIRWARP_TOOL_REWRITE_FILE_FILE_STATE_HPP
#define DIRWARP_TOOL_REWRITE_FILE_FILE_STATE_HPP

#include <sys/stat.h>

namespace dirwarp::tool::rewrite {

// A write changes the size or the modification time, and a change of mode,
// owner, attributes or links the status change time; the device and inode
// number tell the file itself.
struct FileState {
    dev_t dev;
    ino_t ino;
    off_t size;
    timespec mtim;
    timespec ctim;

    explicit FileState(const struct stat &st)
        : dev(st.st_dev), ino(st.st_ino), size(st.st_size), mtim(st.st_mtim),
          ctim(st.st_ctim)
    {
    }
    friend bool operator==(const FileState &a, const FileState &b);
};

// Whether the file open at fd, and the entry base of the directory open at
// dir, are both still as was: nobody wrote to the file, and no other file
// took its name.
bool unchanged(const FileState &was, int fd, int dir, const char *base);

} // namespace dirwarp::tool::rewrite

#endif
