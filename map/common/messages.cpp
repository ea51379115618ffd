// SPDX-License-Identifier: ISC
//
// messages.cpp - the usage error, the end of a run that cannot go on, and
// what the process sets up for both.

#include "common/messages.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include <unistd.h>

namespace dirwarp::tool {

int usage_error(const std::string &message)
{
    fprintf(stderr,
            "dirwarp-map: %s\n"
            "Try 'dirwarp-map --help' for more information.\n",
            message.c_str());
    return 2;
}

namespace {
int failure_status = EXIT_FAILURE;
} // namespace

void set_failure_status(int status)
{
    failure_status = status;
}

void fatal(const char *text)
{
    // scan's threads may run out of storage at once: the first to get
    // here reports and ends the run, the others wait for that.
    static std::atomic_flag ending;
    if (ending.test_and_set())
        for (;;)
            pause();
    perror(text);
    _exit(failure_status);
}

namespace {

[[noreturn]] void out_of_storage()
{
    errno = ENOMEM;
    fatal("failed to allocate memory");
}

} // namespace

void start_up()
{
    signal(SIGPIPE, SIG_IGN);
    std::set_new_handler(out_of_storage);
}

} // namespace dirwarp::tool
