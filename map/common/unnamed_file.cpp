// SPDX-License-Identifier: ISC
//
// unnamed_file.cpp - O_TMPFILE opened where it is asked for.

#include "common/unnamed_file.hpp"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>

namespace dirwarp::tool {

int unnamed_file(int dir, const char *path, int access)
{
    for (;;) {
        // A slow file system may be interrupted while it makes the file.
        const int fd = openat(dir, path, O_TMPFILE | access | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EINTR)
            return fd;
    }
}

int unnamed_temp_file()
{
    const char *dir = getenv("TMPDIR");
    return unnamed_file(AT_FDCWD, dir != nullptr && *dir != '\0' ? dir : "/tmp",
                        O_RDWR);
}

} // namespace dirwarp::tool
