// SPDX-License-Identifier: ISC
//
// rewrite_file.hpp - files rewritten in place, one at a time, or what that
// would change shown.

#ifndef DIRWARP_TOOL_REWRITE_REWRITE_FILE_HPP
#define DIRWARP_TOOL_REWRITE_REWRITE_FILE_HPP

#include "common/output.hpp"
#include "rewrite/file/temp_file.hpp"
#include "rewrite/replace_sink.hpp"
#include "search/occurrences.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

namespace dirwarp::tool::rewrite {

struct RewriteOptions {
    bool dry_run = false; // report what would change
    bool diff = false;    // show it as a unified diff
    bool force = false;   // read-only files too, and rights that are lost
};

class FileRewriter {
  public:
    FileRewriter(const search::Occurrences &keys,
                 const std::vector<std::string_view> &replacement,
                 RewriteOptions options, Output &out)
        : keys_(keys), replacement_(replacement), options_(options), out_(out)
    {
    }

    // Rewrites the file name, unless it has no occurrence, holds a NUL
    // byte, is not a regular file, is read-only, changes while it is read
    // or would lose a right.  The first followed bytes of name may hold
    // symbolic links to directories; the rest may not.
    void rewrite(const std::string &name, size_t followed);

    // Says what was done in all, on standard error; the exit status.
    int finish();

    // Records a failure of the run, of status 1 or 2.
    void fail(int status) { status_ = std::max(status_, status); }

  private:
    void rewrite_at(int dir, const std::string &base, const std::string &shown);
    void replace(int dir, const std::string &base, const std::string &shown,
                 int in, const struct stat &st, size_t expected);
    int write_new(TempFile &temp, int in, Count &written);
    // Whether the whole diff was printed.
    bool diff(int in, const std::string &shown);
    void failed(const std::string &shown, int err);
    void changed(const std::string &shown);
    void done(size_t occurrences);

    const search::Occurrences &keys_;
    const std::vector<std::string_view> &replacement_;
    RewriteOptions options_;
    Output &out_;
    std::vector<char> buffer_;
    std::string diff_label_; // the file's name as --diff writes it
    size_t occurrences_ = 0;
    size_t files_ = 0;
    int status_ = 0;
};

} // namespace dirwarp::tool::rewrite

#endif
