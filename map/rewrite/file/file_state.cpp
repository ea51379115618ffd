// SPDX-License-Identifier: ISC
//
// file_state.cpp - comparing a file with what it was.

#include "rewrite/file/file_state.hpp"

#include <fcntl.h>

namespace dirwarp::tool::rewrite {

namespace {

// Compares a file's status with an earlier one, field by field, both through its open descriptor
// and through its directory entry.
bool same_time(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

bool operator==(const FileState &a, const FileState &b)
{
    return a.dev == b.dev && a.ino == b.ino && a.size == b.size &&
           same_time(a.mtim, b.mtim) && same_time(a.ctim, b.ctim);
}

bool unchanged(const FileState &was, int fd, int dir, const char *base)
{
    struct stat open {};
    struct stat named {};
    // A symbolic link now at base is not followed, so its own inode makes the comparison fail; a
    // failed stat also counts as changed.
    return fstat(fd, &open) == 0 && FileState(open) == was &&
           fstatat(dir, base, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           FileState(named) == was;
}

} // namespace dirwarp::tool::rewrite
