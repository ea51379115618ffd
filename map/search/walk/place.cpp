// SPDX-License-Identifier: ISC
//
// place.cpp - directories opened again the way the walk went down.

#include "search/walk/place.hpp"

#include "common/files/directory.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dirwarp::tool::search {

namespace {

// fd checked to be the directory self; when it is not, it is closed and
// -1 returned with errno set (ENOENT: another directory is there now).
int checked(int fd, Identity self)
{
    if (fd < 0)
        return -1;
    struct stat st {};
    int err = ENOENT;
    if (fstat(fd, &st) != 0)
        err = errno;
    else if (Identity{st.st_dev, st.st_ino} == self)
        return fd;
    close(fd);
    errno = err;
    return -1;
}

} // namespace

Place::Place(std::string operand, Identity self)
    : entry_(std::move(operand)), self_(std::move(self))
{
}

Place::Place(std::shared_ptr<const Place> above, std::string entry,
             Identity self)
    : above_(std::move(above)), entry_(std::move(entry)), self_(std::move(self))
{
}

namespace {

// The directories that hold a descriptor at one time, in the whole run:
// a 32nd of the descriptors the process may have, 48 at most, so that
// the threads' own always find room.
int most_held()
{
    static const int most = [] {
        struct rlimit l {};
        if (getrlimit(RLIMIT_NOFILE, &l) != 0 || l.rlim_cur == RLIM_INFINITY)
            return 48;
        // Below 256, the threads' own may need them all.
        if (l.rlim_cur < 256)
            return 0;
        return static_cast<int>(std::min<rlim_t>(l.rlim_cur / 32, 48));
    }();
    return most;
}
std::atomic<int> places_held{0};

void close_held(std::atomic<int> &held)
{
    const int fd = held.exchange(-1);
    if (fd >= 0) {
        close(fd);
        --places_held;
    }
}

} // namespace

Place::~Place()
{
    close_held(held_);
}

bool Place::hold(int fd, uint32_t files) const
{
    if (files == 0 || ++places_held > most_held()) {
        if (files != 0)
            --places_held;
        close(fd);
        return false;
    }
    users_.store(files);
    held_.store(fd);
    return true;
}

void Place::let_go() const
{
    if (users_.fetch_sub(1) == 1)
        close_held(held_);
}

bool Place::within(const Place &other) const
{
    for (const Place *p = this; p != nullptr; p = p->above_.get())
        if (p == &other)
            return true;
    return false;
}

int Place::open_from(const Place *from, int from_fd) const
{
    // The steps down, deepest first, up to from or to the operand.
    std::vector<const Place *> steps;
    const Place *p = this;
    for (; p != nullptr && p != from; p = p->above_.get())
        steps.push_back(p);
    if (steps.empty()) {
        errno = EINVAL;
        return -1;
    }
    int fd = from_fd;
    if (p == nullptr) {
        const Place *operand = steps.back();
        steps.pop_back();
        fd = checked(open_directory(operand->entry_), operand->self_);
    }
    while (fd >= 0 && !steps.empty()) {
        const Place *next = steps.back();
        steps.pop_back();
        const int below =
            checked(open_directory_at(fd, next->entry_), next->self_);
        const int err = errno;
        if (fd != from_fd)
            close(fd);
        errno = err;
        fd = below;
    }
    return fd;
}

} // namespace dirwarp::tool::search
