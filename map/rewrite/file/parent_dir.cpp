// SPDX-License-Identifier: ISC
//
// parent_dir.cpp - opening the directory of a file.

#include "rewrite/file/parent_dir.hpp"

#include "common/files/directory.hpp"

#include <cerrno>

#include <unistd.h>

namespace dirwarp::tool::rewrite {

// Splits name into directory and base, opens the directory's first followed bytes in one call,
// then descends from there one component at a time, with each descriptor closed once the next is
// tried.
int open_parent(std::string_view name, size_t followed, std::string &base)
{
    while (name.size() > 1 && name.ends_with('/'))
        name.remove_suffix(1);
    const size_t slash = name.rfind('/');
    // Without a slash, npos + 1 wraps to 0 and base is all of name.
    base = name.substr(slash + 1);
    if (base.empty() && !name.empty())
        base = "."; // "/" itself
    std::string_view dir = slash == std::string_view::npos ? "."
                           : slash == 0                    ? "/"
                                        : name.substr(0, slash);
    if (followed >= dir.size())
        return open_directory(std::string(dir));
    const std::string first(followed == 0 ? "." : name.substr(0, followed));
    int fd = open_directory(first);
    dir.remove_prefix(followed);
    // For "a/b/c/f" with followed 1, "a" is open and "/b/c" remains: an empty part is skipped,
    // then b and c are entered.
    while (fd >= 0 && !dir.empty()) {
        const size_t end = dir.find('/');
        const std::string part(dir.substr(0, end));
        dir.remove_prefix(end == std::string_view::npos ? dir.size() : end + 1);
        if (part.empty())
            continue;
        const int below = open_directory_at(fd, part);
        // close may change errno, which the caller needs when below is -1.
        const int err = errno;
        close(fd);
        errno = err;
        fd = below;
    }
    return fd;
}

} // namespace dirwarp::tool::rewrite
