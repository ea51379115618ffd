// SPDX-License-Identifier: ISC
//
// rewrite.cpp - dirwarp-map rewrite [FILE...]: every occurrence of a source
// prefix replaced by its element's replacement prefix, in standard input
// or in each file in place, atomically.

#include "fatal.hpp"
#include "file_name.hpp"
#include "search.hpp"
#include "search_start.hpp"
#include "verbs.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t out_block = size_t{1} << 20;

// The replacement prefix of each element.
std::vector<std::string_view> replacements(const dirwarp::map &map)
{
    std::vector<std::string_view> r(map.size() + 1);
    for (size_t i = 1; i <= map.size(); ++i)
        r[i] = map.at(i).replacement;
    return r;
}

// The first pass over a file: how many occurrences, and whether it holds a
// NUL byte.
class Count final : public Sink {
  public:
    void read(std::string_view bytes) override
    {
        nul = nul || memchr(bytes.data(), '\0', bytes.size()) != nullptr;
    }
    void plain(std::string_view /*bytes*/) override {}
    void found(std::string_view /*bytes*/, size_t /*element*/) override
    {
        ++occurrences;
    }

    size_t occurrences = 0;
    bool nul = false;
};

// The input with every occurrence replaced, to a descriptor in large
// blocks.  After a failed write the rest is dropped and the error kept.
class Replace final : public Sink {
  public:
    Replace(const std::vector<std::string_view> &r, int fd)
        : replacement_(r), fd_(fd)
    {
    }

    void read(std::string_view /*bytes*/) override {}
    void plain(std::string_view bytes) override { put(bytes); }
    void found(std::string_view /*bytes*/, size_t element) override
    {
        ++occurrences;
        put(replacement_[element]);
    }

    // Writes out what is held; the errno of the first failed write, or 0.
    int flush()
    {
        if (error_ == 0 && !write_all(fd_, held_.data(), held_.size()))
            error_ = errno;
        held_.clear();
        return error_;
    }

    size_t occurrences = 0;

  private:
    void put(std::string_view bytes)
    {
        held_ += bytes;
        if (held_.size() >= out_block)
            (void)flush();
    }

    const std::vector<std::string_view> &replacement_;
    int fd_;
    int error_ = 0;
    std::string held_;
};

std::string directory_of(const std::string &name)
{
    const size_t slash = name.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : name.substr(0, slash);
}

void report(const std::string &name, int err)
{
    fprintf(stderr, "%s: %s\n", shown_name(name).c_str(), strerror(err));
}

// The directory's entries made durable, so the rename survives a crash.
void sync_directory(const std::string &dir)
{
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)fsync(fd);
        close(fd);
    }
}

struct Totals {
    size_t occurrences = 0;
    size_t files = 0;
    int status = 0;

    void fail(int s) { status = std::max(status, s); }
};

// Writes the file open at in, replaced, to a temporary file beside name,
// with its owner and mode, and renames it over name.  The errno of the
// first step that failed, or 0; on failure the original is as it was and
// the temporary file gone.
int replace_file(const std::string &name, int in, const struct stat &st,
                 const Occurrences &keys,
                 const std::vector<std::string_view> &r,
                 std::vector<char> &buffer, size_t &occurrences)
{
    const std::string dir = directory_of(name);
    std::string temp = dir + "/.dirwarp-map-XXXXXX";
    const int out = mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0)
        return errno;
    // The owner first: changing it may clear set-user-ID bits that the mode
    // then puts back.  Only the superuser may give a file away; anyone else
    // keeps their own file's owner anyway.
    int err = 0;
    if ((st.st_uid != geteuid() || st.st_gid != getegid()) &&
        fchown(out, st.st_uid, st.st_gid) != 0 && errno != EPERM)
        err = errno;
    if (err == 0 && fchmod(out, st.st_mode & 07777) != 0)
        err = errno;
    if (err == 0 && lseek(in, 0, SEEK_SET) != 0)
        err = errno;
    Replace rep(r, out);
    if (err == 0)
        err = search(in, keys, rep, buffer);
    if (err == 0)
        err = rep.flush();
    if (err == 0 && fsync(out) != 0)
        err = errno;
    if (close(out) != 0 && err == 0)
        err = errno;
    if (err == 0 && rename(temp.c_str(), name.c_str()) != 0)
        err = errno;
    if (err != 0) {
        unlink(temp.c_str());
        return err;
    }
    sync_directory(dir);
    occurrences = rep.occurrences;
    return 0;
}

// One file rewritten in place, unless it has no occurrence, holds a NUL
// byte or is not a regular file.
void rewrite_file(const std::string &name, const Occurrences &keys,
                  const std::vector<std::string_view> &r,
                  std::vector<char> &buffer, Totals &t)
{
    // Never through a symbolic link: the link itself would be replaced.
    const int in = open(name.c_str(), O_RDONLY | O_NOCTTY | O_NOFOLLOW |
                                          O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (in < 0 || fstat(in, &st) != 0) {
        const int err = errno;
        struct stat link {};
        if (err == ELOOP && lstat(name.c_str(), &link) == 0 &&
            S_ISLNK(link.st_mode))
            fprintf(stderr, "%s: a symbolic link: left unchanged\n",
                    shown_name(name).c_str());
        else
            report(name, err);
        if (in >= 0)
            close(in);
        t.fail(2);
        return;
    }
    Count count;
    int err = S_ISREG(st.st_mode) ? search(in, keys, count, buffer) : 0;
    size_t replaced = 0;
    if (!S_ISREG(st.st_mode)) {
        fprintf(stderr, "%s: not a regular file: left unchanged\n",
                shown_name(name).c_str());
        t.fail(2);
    } else if (err != 0) {
        report(name, err);
        t.fail(2);
    } else if (count.nul) {
        // Replacing changes lengths, which a binary file does not survive.
        fprintf(stderr, "%s: holds a NUL byte: left unchanged\n",
                shown_name(name).c_str());
        t.fail(1);
    } else if (count.occurrences > 0) {
        err = replace_file(name, in, st, keys, r, buffer, replaced);
        if (err != 0) {
            report(name, err);
            t.fail(2);
        } else {
            t.occurrences += replaced;
            ++t.files;
        }
    }
    close(in);
}

const char *plural(size_t n)
{
    return n == 1 ? "" : "s";
}

// Standard input replaced to standard output, whatever bytes it holds: a
// filter has no file to leave as it was.
int rewrite_stdin(const Occurrences &keys,
                  const std::vector<std::string_view> &r,
                  std::vector<char> &buffer)
{
    Replace filter(r, STDOUT_FILENO);
    const int read_err = search(STDIN_FILENO, keys, filter, buffer);
    // What was read before a read error is written all the same.
    if (const int err = filter.flush(); err != 0) {
        errno = err;
        perror("failed to write to stdout");
        return 2;
    }
    if (read_err != 0) {
        errno = read_err;
        perror("failed to read from stdin");
        return 2;
    }
    fprintf(stderr, "replaced %zu occurrence%s in standard input\n",
            filter.occurrences, plural(filter.occurrences));
    return 0;
}

} // namespace

int rewrite_verb(int argc, char **argv, Output & /*out*/)
{
    set_failure_status(2); // 1 says a file was left as it was
    const int first = first_operand(argc, argv, 0);
    if (first < 0)
        return usage_error("unknown option '" + std::string(argv[0]) +
                           "' for rewrite");
    const auto sought = sought_from_environ();
    if (!sought)
        return 2;
    const Occurrences &keys = sought->keys;
    const auto r = replacements(sought->map);
    std::vector<char> buffer;
    if (first == argc)
        return rewrite_stdin(keys, r, buffer);
    // A file too large for the limit is an error to report, not a signal.
    signal(SIGXFSZ, SIG_IGN);
    Totals t;
    for (int i = first; i < argc; ++i)
        rewrite_file(argv[i], keys, r, buffer, t);
    fprintf(stderr, "replaced %zu occurrence%s in %zu file%s\n", t.occurrences,
            plural(t.occurrences), t.files, plural(t.files));
    return t.status;
}
