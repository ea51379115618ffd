// SPDX-License-Identifier: ISC
//
// walk.cpp - the walk of directories for scan -r.

#include "walk.hpp"

#include "file_name.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Identity = std::pair<dev_t, ino_t>;

void report(const std::string &name, int err)
{
    fprintf(stderr, "%s: %s\n", shown_name(name).c_str(), strerror(err));
}

std::string joined(const std::string &dir, const std::string &entry)
{
    return dir.ends_with('/') ? dir + entry : dir + "/" + entry;
}

// The entries of a directory worth reading: a name and whether it is a
// directory (the others are regular files).
using Entries = std::vector<std::pair<std::string, bool>>;

// The regular files and directories in the directory open at fd, which is
// closed; the kind of an entry is taken from the entry itself, never from
// what a symbolic link points to.
bool read_entries(int fd, Entries &e)
{
    DIR *dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return false;
    }
    errno = 0;
    while (const dirent *d = readdir(dir)) {
        const char *n = d->d_name;
        if (strcmp(n, ".") == 0 || strcmp(n, "..") == 0)
            continue;
        unsigned char type = d->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (fstatat(dirfd(dir), n, &st, AT_SYMLINK_NOFOLLOW) == 0)
                type = S_ISDIR(st.st_mode)   ? DT_DIR
                       : S_ISREG(st.st_mode) ? DT_REG
                                             : DT_UNKNOWN;
        }
        if (type == DT_DIR || type == DT_REG)
            e.emplace_back(n, type == DT_DIR);
        errno = 0;
    }
    const int err = errno;
    closedir(dir);
    errno = err;
    return err == 0;
}

// One directory being walked: its entries in name order and the next one.
struct Frame {
    std::string name;
    Identity self;
    Entries entries;
    size_t next = 0;
};

// Opens the directory name and reads its entries into f.  Only an operand
// may be a symbolic link to the directory.  Returns false after reporting
// what went wrong.
bool open_frame(const std::string &name, bool operand, Frame &f)
{
    const int fd = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC |
                                          (operand ? 0 : O_NOFOLLOW));
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        report(name, errno);
        if (fd >= 0)
            close(fd);
        return false;
    }
    f.name = name;
    f.self = {st.st_dev, st.st_ino};
    if (!read_entries(fd, f.entries)) {
        report(name, errno);
        return false;
    }
    std::sort(f.entries.begin(), f.entries.end()); // the same order each run
    return true;
}

} // namespace

bool collect(const std::string &operand, bool recursive,
             const std::function<void(File)> &add)
{
    struct stat st {};
    // An operand is taken as named, a symbolic link to a directory included.
    if (!recursive || stat(operand.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        add({operand, false});
        return true;
    }
    // The frames on the stack are the directories above the one walked: a
    // directory among them is a loop (a bind mount can make one).
    std::vector<Frame> stack(1);
    if (!open_frame(operand, true, stack.back()))
        return false;
    bool ok = true;
    while (!stack.empty()) {
        Frame &top = stack.back();
        if (top.next == top.entries.size()) {
            stack.pop_back();
            continue;
        }
        const auto &[entry, is_dir] = top.entries[top.next++];
        std::string path = joined(top.name, entry);
        if (!is_dir) {
            add({std::move(path), true});
            continue;
        }
        Frame below;
        if (!open_frame(path, false, below)) {
            ok = false;
        } else if (std::any_of(stack.begin(), stack.end(), [&](const Frame &f) {
                       return f.self == below.self;
                   })) {
            fprintf(stderr, "%s: directory loop, not entered again\n",
                    shown_name(path).c_str());
            ok = false;
        } else {
            stack.push_back(std::move(below));
        }
    }
    return ok;
}
