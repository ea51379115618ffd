// SPDX-License-Identifier: ISC
//
// wait.hpp - waiting on a descriptor in non-blocking mode.

#ifndef DIRWARP_MAP_WAIT_HPP
#define DIRWARP_MAP_WAIT_HPP

// Waits until fd is ready for events (POLLIN or POLLOUT), resuming after
// signals.  Returns false with errno set when poll itself fails; readiness
// that is an error or a hang-up is left for the next read or write to tell.
bool wait_for(int fd, short events);

#endif
