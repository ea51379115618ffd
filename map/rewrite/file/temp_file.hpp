// SPDX-License-Identifier: ISC
//
// temp_file.hpp - the new contents of a file, written beside it and put in
// its place in one step.

#ifndef DIRWARP_TOOL_REWRITE_FILE_TEMP_FILE_HPP
#define DIRWARP_TOOL_REWRITE_FILE_TEMP_FILE_HPP

#include <string>

namespace dirwarp::tool::rewrite {

// A temporary file in the directory open at dir: unnamed (O_TMPFILE) where
// the file system allows, so that nothing is left behind whatever ends the
// run while it is written and checked; else created under a fresh name.
// Removed when destroyed unless it has replaced the original.  A name it
// has is known to the signal handlers, which remove it.
class TempFile {
  public:
    explicit TempFile(int dir) : dir_(dir) {}
    ~TempFile();
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;

    // Creates the file, mode 0600; 0 or the errno.
    int create();
    [[nodiscard]] int fd() const { return fd_; }
    // Renames the file over base, an unnamed one first given a fresh name
    // (a link cannot replace a name; a rename needs one): the two steps
    // follow each other with nothing between, so only a SIGKILL or a crash
    // between these two system calls leaves the name.  0 or the errno, the
    // original then as it was.
    int rename_over(const char *base);

  private:
    int create_named();
    int link_unnamed();

    int dir_;
    int fd_ = -1;
    std::string name_; // empty while unnamed
    bool renamed_ = false;
};

// The directory's entries made durable, so that a rename survives a crash;
// 0 or the errno.
int sync_directory(int dir);

} // namespace dirwarp::tool::rewrite

#endif
