// SPDX-License-Identifier: ISC
//
// wait_ready.hpp - waiting on a descriptor in non-blocking mode.

#ifndef DIRWARP_MAP_WAIT_READY_HPP
#define DIRWARP_MAP_WAIT_READY_HPP

#include <dirwarp/block_io.hpp>

// Waits until fd is ready for events (POLLIN or POLLOUT), resuming after
// signals; false with errno set when poll fails.  The tools' own loop.
inline bool wait_ready(int fd, short events)
{
    return dirwarp::prefix_map_detail::wait_for(fd, events) != 0;
}

#endif
