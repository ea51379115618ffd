// SPDX-License-Identifier: ISC
//
// unnamed_file.cpp - O_TMPFILE opened where it is asked for.

#include "common/files/unnamed_file.hpp"

#include "common/files/retried.hpp"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>

namespace dirwarp::tool {

int unnamed_file(int dir, const char *path, int access)
{
    return retried([&] {
        return openat(dir, path, O_TMPFILE | access | O_CLOEXEC, 0600);
    });
}

int unnamed_temp_file()
{
    const char *dir = getenv("TMPDIR");
    return unnamed_file(AT_FDCWD, dir != nullptr && *dir != '\0' ? dir : "/tmp",
                        O_RDWR);
}

} // namespace dirwarp::tool
