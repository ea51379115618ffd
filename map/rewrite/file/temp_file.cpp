// SPDX-License-Identifier: ISC
//
// temp_file.cpp - creating, naming and renaming the temporary file of a
// rewrite, all relative to the directory's descriptor.

#include "rewrite/file/temp_file.hpp"

#include "common/files/unnamed_file.hpp"
#include "rewrite/file/cleanup_signals.hpp"
#include "rewrite/file/test_hook.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace dirwarp::tool::rewrite {

namespace {

// A name no other rewrite will pick at the same time: ".dirwarp-map-" and
// twelve letters or digits from the kernel's random source.
std::string fresh_name()
{
    static constexpr char digits[] =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    unsigned char bytes[12] = {};
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0)
            got += static_cast<size_t>(n);
        else if (errno != EINTR)
            break; // the bytes left as they are: EEXIST tries again
    }
    std::string name = ".dirwarp-map-";
    for (const unsigned char b : bytes)
        name += digits[b % (sizeof digits - 1)];
    return name;
}

constexpr int attempts = 100;

// Fresh names tried in dir until make(name) makes a file by one, which is
// then name and told to the signal handlers, held meanwhile so that none
// comes between the file made and the handlers told.  A name taken
// (EEXIST) tries another; 0 or the errno.
template <typename Make>
int give_fresh_name(int dir, std::string &name, Make &&make)
{
    for (int i = 0; i < attempts; ++i) {
        std::string n = fresh_name();
        const SignalsHeld held;
        if (make(n.c_str())) {
            temp_named(dir, n.c_str());
            name = std::move(n);
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

// An unnamed file is named by its descriptor, which takes a capability, or
// by its name under /proc; without /proc (a bare chroot) a named file is
// the only way.
bool may_name_unnamed()
{
    static const bool proc = access("/proc/self/fd", F_OK) == 0;
    return proc;
}

} // namespace

TempFile::~TempFile()
{
    if (!name_.empty() && !renamed_) {
        const SignalsHeld held;
        (void)unlinkat(dir_, name_.c_str(), 0);
        temp_gone();
    }
    if (fd_ >= 0)
        close(fd_);
}

int TempFile::create()
{
    // Always true in a build without the test hooks.
    // cppcheck-suppress knownConditionTrueFalse
    if (!test_named_temp() && may_name_unnamed()) {
        fd_ = unnamed_file(dir_, ".", O_WRONLY);
        if (fd_ >= 0)
            return 0;
        // Anything but a file system without unnamed files is an error.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return errno;
    }
    return create_named();
}

int TempFile::create_named()
{
    return give_fresh_name(dir_, name_, [&](const char *n) {
        fd_ =
            openat(dir_, n,
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        return fd_ >= 0;
    });
}

int TempFile::link_unnamed()
{
    const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
    return give_fresh_name(dir_, name_, [&](const char *n) {
        // By the descriptor where the process may (it takes a capability),
        // else by its name under /proc, which anyone may link.
        int r = linkat(fd_, "", dir_, n, AT_EMPTY_PATH);
        if (r != 0 && errno != EEXIST)
            r = linkat(AT_FDCWD, proc.c_str(), dir_, n, AT_SYMLINK_FOLLOW);
        return r == 0;
    });
}

int TempFile::rename_over(const char *base)
{
    // Held across both steps: a signal that comes meanwhile is taken after
    // the rename, and its handler has no name left to remove.
    const SignalsHeld held;
    if (name_.empty())
        if (const int err = link_unnamed(); err != 0)
            return err;
    if (renameat(dir_, name_.c_str(), dir_, base) != 0)
        return errno;
    renamed_ = true;
    temp_gone();
    return 0;
}

int sync_directory(int dir)
{
    return fsync(dir) == 0 ? 0 : errno;
}

} // namespace dirwarp::tool::rewrite
