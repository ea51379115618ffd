// SPDX-License-Identifier: ISC
//
// held.hpp - a descriptor closed when it is dropped.

#ifndef DIRWARP_TOOL_SEARCH_HELD_HPP
#define DIRWARP_TOOL_SEARCH_HELD_HPP

#include <cerrno>
#include <utility>

#include <unistd.h>

namespace dirwarp::tool::search {

// Owns fd, -1 for none: Held(open(...)) closes what open gave, if anything,
// when it goes or is given another.
class Held {
  public:
    Held() = default;
    explicit Held(int fd) : fd_(fd) {}
    ~Held() { reset(); }
    Held(Held &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Held &operator=(Held &&other) noexcept
    {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;

    [[nodiscard]] int fd() const { return fd_; }

    // Closes the descriptor, errno left as it was.
    void reset()
    {
        if (fd_ >= 0) {
            const int err = errno;
            close(fd_);
            errno = err;
        }
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

} // namespace dirwarp::tool::search

#endif
