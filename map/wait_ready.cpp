// SPDX-License-Identifier: ISC
//
// wait_ready.cpp - the poll loop of the read and write loops.

#include "wait_ready.hpp"

#include <cerrno>

#include <poll.h>

bool wait_ready(int fd, short events)
{
    pollfd pfd{fd, events, 0};
    for (;;) {
        if (poll(&pfd, 1, -1) > 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}
