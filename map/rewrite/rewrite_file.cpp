// SPDX-License-Identifier: ISC
//
// rewrite_file.cpp - one file read, checked and replaced through the
// directory that holds it, or left exactly as it was.

#include "rewrite/rewrite_file.hpp"

#include "common/messages.hpp"
#include "common/text/file_name.hpp"
#include "common/text/plural.hpp"
#include "rewrite/file/file_rights.hpp"
#include "rewrite/file/file_state.hpp"
#include "rewrite/file/parent_dir.hpp"
#include "rewrite/file/temp_file.hpp"
#include "rewrite/file/test_hook.hpp"
#include "rewrite/replace_sink.hpp"
#include "rewrite/unified_diff.hpp"

#include <cerrno>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace dirwarp::tool::rewrite {

using search::search;

namespace {

void left(const std::string &shown, std::string_view why)
{
    say({.about = shown, .text = std::string(why) + ": left unchanged"});
}

std::string joined(const std::vector<std::string> &phrases)
{
    std::string all;
    for (const std::string &p : phrases)
        all += (all.empty() ? "" : ", ") + p;
    return all;
}

// A file its owner may not write, or this user may not: replacing it is
// allowed by the directory alone, which is seldom what is meant.
bool read_only(int dir, const std::string &base, const struct stat &st)
{
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
           faccessat(dir, base.c_str(), W_OK, AT_EACCESS) != 0;
}

// A file system mounted read-only, where no --force can replace a file.
bool read_only_mount(int dir)
{
    struct statvfs fs {};
    return fstatvfs(dir, &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0;
}

// Closes a descriptor when the scope ends.
class Closing {
  public:
    explicit Closing(int fd) : fd_(fd) {}
    ~Closing()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Closing(const Closing &) = delete;
    Closing &operator=(const Closing &) = delete;

  private:
    int fd_;
};

} // namespace

void FileRewriter::rewrite(const std::string &name, size_t followed)
{
    const std::string shown = shown_name(name);
    std::string base;
    const int dir = open_parent(name, followed, base);
    if (dir < 0) {
        failed(shown, errno);
        return;
    }
    const Closing closing(dir);
    if (options_.diff)
        diff_label_ = diff_name(name);
    rewrite_at(dir, base, shown);
    // What is said of the next file on standard error, and the summary,
    // must follow this file's lines where both go to one terminal.
    out_.flush();
}

void FileRewriter::rewrite_at(int dir, const std::string &base,
                              const std::string &shown)
{
    // Never through a symbolic link: the link itself would be replaced.
    const int in =
        openat(dir, base.c_str(),
               O_RDONLY | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) {
        const int err = errno;
        struct stat link {};
        if (err == ELOOP &&
            fstatat(dir, base.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(link.st_mode)) {
            left(shown, "a symbolic link");
            fail(2);
        } else {
            failed(shown, err);
        }
        return;
    }
    const Closing closing(in);
    struct stat st {};
    if (fstat(in, &st) != 0) {
        failed(shown, errno);
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        left(shown, "not a regular file");
        fail(2);
        return;
    }
    Count count;
    if (const int err = search(in, keys_, count, buffer_); err != 0) {
        failed(shown, err);
    } else if (count.nul) {
        // Replacing changes lengths, which a binary file does not survive.
        left(shown, "holds a NUL byte");
        fail(1);
    } else if (count.occurrences == 0) {
        return;
    } else if (read_only_mount(dir)) {
        left(shown, "on a read-only file system");
        fail(2);
    } else if (!options_.force && read_only(dir, base, st)) {
        left(shown, "read-only (--force replaces it)");
        fail(2);
    } else if (options_.dry_run) {
        out_.put(shown + ": would replace " +
                 std::to_string(count.occurrences) + " occurrence" +
                 plural(count.occurrences) + "\n");
        done(count.occurrences);
    } else if (options_.diff) {
        if (diff(in, shown))
            done(count.occurrences);
    } else {
        replace(dir, base, shown, in, st, count.occurrences);
    }
}

bool FileRewriter::diff(int in, const std::string &shown)
{
    UnifiedDiff d(replacement_, diff_label_, out_);
    int err = lseek(in, 0, SEEK_SET) == 0 ? 0 : errno;
    if (err == 0)
        err = search(in, keys_, d, buffer_);
    if (const int spooled = d.finish(); err == 0 && spooled != 0) {
        say({.about = shown,
             .text = "could not hold a hunk of the diff in $TMPDIR",
             .err = spooled});
        fail(2);
        return false;
    }
    if (err != 0)
        failed(shown, err);
    return err == 0;
}

// Writes the contents of in, replaced, to a new temporary file; 0 or the
// errno.  What was written is counted in written.
int FileRewriter::write_new(TempFile &temp, int in, Count &written)
{
    if (const int err = temp.create(); err != 0)
        return err;
    if (lseek(in, 0, SEEK_SET) != 0)
        return errno;
    Replace rep(replacement_, temp.fd());
    int err = search(in, keys_, rep, buffer_);
    if (err == 0)
        err = rep.flush();
    written = rep.count;
    return err;
}

// The new contents are written to a temporary file beside the original,
// given its rights, flushed to the disk and renamed over it.  The original
// is checked to be unchanged after the last read and again just before the
// rename, as a writer may be at it meanwhile; what was written is judged,
// not what was first read.
void FileRewriter::replace(int dir, const std::string &base,
                           const std::string &shown, int in,
                           const struct stat &st, size_t expected)
{
    const FileState was(st);
    TempFile temp(dir);
    Count written;
    if (const int err = write_new(temp, in, written); err != 0)
        return failed(shown, err);
    test_hook("copied");
    if (written.nul || written.occurrences != expected ||
        !unchanged(was, in, dir, base.c_str()))
        return changed(shown);
    const std::vector<std::string> lost = give_rights(in, temp.fd(), st);
    if (!lost.empty() && !options_.force) {
        left(shown, "could not keep " + joined(lost));
        return fail(2);
    }
    int err = fsync(temp.fd()) == 0 ? 0 : errno;
    if (err != 0)
        return failed(shown, err);
    test_hook("renaming");
    if (!unchanged(was, in, dir, base.c_str()))
        return changed(shown);
    if (err = temp.rename_over(base.c_str()); err != 0)
        return failed(shown, err);
    if (!lost.empty())
        say({.severity = Severity::warning,
             .about = shown,
             .text = "replaced without " + joined(lost)});
    done(expected);
    if (err = sync_directory(dir); err != 0) {
        say({.about = shown,
             .text = "replaced, but not yet safe on the disk",
             .err = err});
        fail(2);
    }
}

void FileRewriter::failed(const std::string &shown, int err)
{
    say({.about = shown, .err = err});
    fail(2);
}

void FileRewriter::changed(const std::string &shown)
{
    left(shown, "changed while being rewritten");
    fail(2);
}

void FileRewriter::done(size_t occurrences)
{
    occurrences_ += occurrences;
    ++files_;
}

int FileRewriter::finish()
{
    const bool trial = options_.dry_run || options_.diff;
    say({.severity = Severity::note,
         .text = std::string(trial ? "would replace " : "replaced ") +
                 std::to_string(occurrences_) + " occurrence" +
                 plural(occurrences_) + " in " + std::to_string(files_) +
                 " file" + plural(files_)});
    if (trial && files_ > 0)
        fail(1);
    return status_;
}

} // namespace dirwarp::tool::rewrite
