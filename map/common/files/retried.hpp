// SPDX-License-Identifier: ISC
//
// retried.hpp - an open that a signal may break, made again until it is
// not.

#ifndef DIRWARP_TOOL_COMMON_FILES_RETRIED_HPP
#define DIRWARP_TOOL_COMMON_FILES_RETRIED_HPP

#include <cerrno>

namespace dirwarp::tool {

// What open_once returns, called again while it fails with EINTR: open()
// and openat() wait on some file systems (FUSE, NFS), and a signal can
// break the wait.
//   retried([&] { return open(name, O_RDONLY); }) => the descriptor, or -1
//   with errno set to what stopped it other than EINTR
template <typename Open> int retried(Open open_once)
{
    int fd = -1;
    do
        fd = open_once();
    while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace dirwarp::tool

#endif
