// SPDX-License-Identifier: ISC
//
// directory.cpp - opening directories and reading their entries.

#include "common/files/directory.hpp"

#include "common/files/retried.hpp"

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace dirwarp::tool {

namespace {

constexpr int directory_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

} // namespace

int open_directory(const std::string &name)
{
    return retried([&] { return open(name.c_str(), directory_flags); });
}

int open_directory_at(int parent, const std::string &entry)
{
    return retried([&] {
        return openat(parent, entry.c_str(), directory_flags | O_NOFOLLOW);
    });
}

bool read_directory(int fd, const std::function<void(const dirent &)> &use)
{
    // The duplicate shares its offset with fd, so reading starts where fd stands, and a second
    // call needs fd rewound first.
    const int own = dup(fd); // closedir closes what fdopendir is given
    std::unique_ptr<DIR, int (*)(DIR *)> dir(own < 0 ? nullptr : fdopendir(own),
                                             closedir);
    if (!dir) {
        const int err = errno;
        // A failed fdopendir leaves own open, and close may change errno, hence the saved copy.
        if (own >= 0)
            close(own);
        errno = err;
        return false;
    }
    errno = 0;
    while (const dirent *d = readdir(dir.get())) {
        use(*d);
        // readdir returns null both at the end and on failure, and only errno tells them apart;
        // use may have set it, so it is cleared before each read.
        errno = 0;
    }
    const int err = errno;
    dir.reset();
    errno = err;
    return err == 0;
}

std::string working_dir()
{
    std::string dir(4096, '\0');
    while (getcwd(dir.data(), dir.size()) == nullptr) {
        if (errno != ERANGE)
            return "";
        dir.resize(dir.size() * 2);
    }
    // Cuts the buffer's zero padding off, so that the "/" lands right after the path.
    dir.resize(strlen(dir.c_str()));
    return dir == "/" ? dir : dir + "/";
}

} // namespace dirwarp::tool
