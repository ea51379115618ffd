// SPDX-License-Identifier: ISC
//
// wait.cpp - poll(2) until a descriptor is ready.

#include "wait.hpp"

#include <cerrno>

#include <poll.h>

bool wait_for(int fd, short events)
{
    pollfd pfd{fd, events, 0};
    for (;;) {
        if (poll(&pfd, 1, -1) > 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}
