// SPDX-License-Identifier: ISC
//
// place.hpp - a directory the walk met, named by the way to it rather than
// held open, and opened again when a file in it is read.
//
// The walk could keep each directory open for as long as files in it wait
// to be read, and open them relative to it; but then the descriptors grow
// with the files waiting, one a directory (a tree of many small
// directories runs out of them).  A Place holds no descriptor: it keeps
// the entries that lead to it from the operand, and the identity (device,
// inode) each directory had when the walk met it.  Opening it again walks
// the same way down, each step relative to the directory above with
// O_NOFOLLOW | O_DIRECTORY, and checks each step's identity, so that the
// safety is that of a held directory: no symbolic link is followed below
// the operand, a directory put in the place of another is noticed, and the
// depth of a tree is not bounded by the longest name the system takes.

#ifndef DIRWARP_TOOL_SEARCH_PLACE_HPP
#define DIRWARP_TOOL_SEARCH_PLACE_HPP

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include <sys/types.h>

namespace dirwarp::tool::search {

// A directory's device and inode.
using Identity = std::pair<dev_t, ino_t>;

class Place {
  public:
    // The operand, named as the user gave it (a symbolic link to a
    // directory followed).
    Place(std::string operand, Identity self);
    // The directory entry of above.
    Place(std::shared_ptr<const Place> above, std::string entry, Identity self);
    ~Place();
    Place(const Place &) = delete;
    Place &operator=(const Place &) = delete;

    // Keeps a descriptor of the directory (fd, its own from then on) for
    // the files found in it, each of which lets go of it once opened:
    // opening a file then costs one step rather than the way down again,
    // and the threads do not all go down the same way at once.  Only a few
    // directories of a run hold one at a time, so the descriptors stay
    // bounded whatever the tree's shape: false (fd closed) when that many
    // do already.
    bool hold(int fd, uint32_t files) const;
    // The descriptor held for a file found here, or -1; one whose caller
    // must let_go() once it has opened the file.
    [[nodiscard]] int held() const { return held_.load(); }
    void let_go() const;

    [[nodiscard]] Identity self() const { return self_; }
    // The directory above, null for the operand.
    [[nodiscard]] const std::shared_ptr<const Place> &above() const
    {
        return above_;
    }
    // Whether other is this directory or one above it.
    [[nodiscard]] bool within(const Place &other) const;

    // Opens the directory again, from the directory open at from_fd that
    // is the Place from above it (or, when from is not above it or is
    // null, from the operand by its name); from_fd stays open.  Returns the
    // descriptor, or -1 with errno set: ELOOP or ENOTDIR where a step is
    // now a symbolic link or another file, ENOENT where it is now another
    // directory, or what the system said.
    //   operand "t", then "a", then "b": open_from(a, fd of t/a) opens
    //   "b" in it; open_from(nullptr, -1) opens "t", then "a", then "b".
    int open_from(const Place *from, int from_fd) const;

  private:
    std::shared_ptr<const Place> above_; // null for the operand
    std::string entry_;                  // the operand's name for it
    Identity self_;
    mutable std::atomic<int> held_{-1};
    mutable std::atomic<uint32_t> users_{0}; // files yet to be opened
};

} // namespace dirwarp::tool::search

#endif
