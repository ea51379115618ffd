// SPDX-License-Identifier: ISC
//
// walk.hpp - the files that scan reads for its operands.

#ifndef DIRWARP_TOOL_SEARCH_WALK_HPP
#define DIRWARP_TOOL_SEARCH_WALK_HPP

#include <functional>
#include <memory>
#include <string>

namespace dirwarp::tool::search {

// A directory held open while files in it wait to be read, so that they
// are opened relative to it, whatever the length of their whole name.
class Directory {
  public:
    explicit Directory(int fd) : fd_(fd) {}
    ~Directory();
    Directory(const Directory &) = delete;
    Directory &operator=(const Directory &) = delete;
    [[nodiscard]] int fd() const { return fd_; }

  private:
    int fd_;
};

struct File {
    std::string name; // as shown: the operand, joined
    bool walked;      // found in a directory rather than named
    std::shared_ptr<const Directory> dir; // for a file found in a directory
    std::string entry;                    // its name in dir
    bool standard_input = false;          // "-": read from the descriptor
};

// Opens f for reading: standard input, for the operand "-", as a
// descriptor of its own.  An operand is opened by its name as the user gave
// it: a symbolic link is followed and a special file opened as it is (a
// FIFO named on the command line is read).  A file found in a
// directory is opened relative to it, never through a symbolic link and
// never waiting on a special file.  Returns the descriptor, -2 for a found
// file to pass over as the walk would (it has become a link or a special
// file since), or -1 with errno set.
int open_file(const File &f);

// Hands the files of operand to add as they are found: the operand itself,
// or with recursive and a directory, the regular files under it in name
// order.
// Symbolic links met in a directory are not followed, nor are other
// special files read; a directory met again below itself (a loop) is not
// entered twice.  Directories are opened relative to the one above, so
// that the depth of a tree is not bounded by the longest name the system
// takes.  Returns false after reporting on standard error a directory that
// could not be read or a loop.
bool collect(const std::string &operand, bool recursive,
             const std::function<void(File)> &add);

} // namespace dirwarp::tool::search

#endif
