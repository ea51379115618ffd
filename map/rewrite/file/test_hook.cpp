// SPDX-License-Identifier: ISC
//
// test_hook.cpp - the hook of a test build: a shell command run at a point
// of a rewrite.

#include "rewrite/file/test_hook.hpp"

#ifdef DIRWARP_TEST_HOOKS

#include <cerrno>
#include <cstdlib>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dirwarp::tool::rewrite {

void test_hook(const char *point)
{
    char *command = getenv("DIRWARP_TEST_HOOK");
    if (command == nullptr)
        return;
    char sh[] = "sh";
    char c[] = "-c";
    char *argv[] = {sh, c, command, sh, const_cast<char *>(point), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) != 0)
        return;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

bool test_named_temp()
{
    return getenv("DIRWARP_TEST_NAMED_TEMP") != nullptr;
}

} // namespace dirwarp::tool::rewrite

#endif
