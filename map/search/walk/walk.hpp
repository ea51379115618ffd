// SPDX-License-Identifier: ISC
//
// walk.hpp - the files that scan reads for its operands.

#ifndef DIRWARP_TOOL_SEARCH_WALK_HPP
#define DIRWARP_TOOL_SEARCH_WALK_HPP

#include "search/held.hpp"
#include "search/walk/place.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace dirwarp::tool::search {

struct File {
    std::string name;                 // as shown: the operand, joined
    bool walked;                      // found in a directory rather than named
    std::shared_ptr<const Place> dir; // for a file found in a directory
    std::string entry;                // its name in dir
    bool standard_input = false;      // "-": read from the descriptor
    bool chosen = true; // read, rather than only looked into for members
    // Not a file but a directory the walk could not read, and why, said in
    // its place among the files.
    std::string unread;
    // A symbolic link found in a directory: what it holds is its target.
    bool link = false;
};

// The line that says that the directory name could not be read, and why.
std::string unread_line(const std::string &name, const std::string &why);

// How the walk says that the directory name could not be read, and why.
using Unread =
    std::function<void(const std::string &name, const std::string &why)>;

// Opens the files of the walk, one thread's: the directory of the last
// file found in a directory is kept open for the next, which is most often
// in the same one, and the directory above it for the next directory,
// most often beside it; so a thread holds two directories at most.
class FileOpener {
  public:
    FileOpener() = default;
    ~FileOpener() = default;
    FileOpener(const FileOpener &) = delete;
    FileOpener &operator=(const FileOpener &) = delete;

    // Opens f for reading: standard input, for the operand "-", as a
    // descriptor of its own.  An operand is opened by its name as the user
    // gave it: a symbolic link is followed and a special file opened as it
    // is (a FIFO named on the command line is read).  A file found in a
    // directory is opened relative to it (opened again as its Place says),
    // never through a symbolic link and never waiting on a special file.
    // Returns the descriptor, -2 for a found file to pass over as the walk
    // would (it, or a directory above it, has become a link or a special
    // file since), or -1 with errno set (ENOENT too where another
    // directory has taken the place of one the walk went through).
    int open(const File &f);

    // The target of the link f, found in a directory, into target: 1, 0
    // for a link to pass over as the walk would (it is no longer a link),
    // or -1 with errno set.
    int read_link(const File &f, std::string &target);

    // The size of the file open() opened last, where it looked (a file
    // found in a directory), so that the caller need not ask again.
    [[nodiscard]] std::optional<uint64_t> size() const { return size_; }

  private:
    // The directory of f open, place_ and above_ set to it and to the one
    // above; -1 with errno set when it cannot be.
    int directory(const std::shared_ptr<const Place> &place);

    std::shared_ptr<const Place> place_;
    Held dir_;
    std::shared_ptr<const Place> above_;
    Held above_dir_;
    std::optional<uint64_t> size_;
};

// Hands the files of operand to add as they are found: the operand itself,
// or with recursive and a directory, the regular files and symbolic links
// under it in name order.
// Symbolic links met in a directory are handed on as links, never
// followed, nor are other special files read; a directory met again below
// itself (a loop) is not entered twice.  Directories are opened relative to the
// one above, so that the depth of a tree is not bounded by the longest name the
// system takes.  However deep or wide the tree, the walk holds a few
// directories open, and the files it hands on none.  A directory below the
// operand is entered only when enter, if given, takes its path below the
// operand. Returns false after reporting to unread (or, without it, on standard
// error) a directory that could not be read or a loop.  With readers, that
// many threads besides this one read the directories ahead of it, while
// this one hands the files on in the same order, and the errors in their
// place among them, as it would alone.
bool collect(const std::string &operand, bool recursive,
             const std::function<void(File)> &add,
             const std::function<bool(std::string_view)> &enter = {},
             const Unread &unread = {}, size_t readers = 0);

} // namespace dirwarp::tool::search

#endif
