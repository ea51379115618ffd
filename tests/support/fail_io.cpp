// SPDX-License-Identifier: ISC
//
// fail_io.cpp - preloaded into a tool to make chosen reads of standard input
// and writes to standard output go wrong.
//
// DIRWARP_FAIL_IO holds faults separated by ",", each CALL:WHICH:FAULT:
//   CALL   read, write, writev or poll (calls on descriptors 0 and 1 only)
//   WHICH  the number of the call, from 1, counted per CALL; or "every":
//          every call for "short", every second call for the others, so
//          that the call tried again goes through
//   FAULT  EINTR, EAGAIN, EIO or EINVAL: the call fails with that error
//          without doing anything; short: it moves at most half of the
//          bytes asked for (at least one); or zero: it moves nothing and
//          returns 0 (under "every", every call)
//
// A tool that retries a call returning 0 would never end: after 1000 such
// returns the process aborts instead.

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

enum Call { READ, WRITE, WRITEV, POLL, CALLS };

// The two faults that are no error number.
constexpr int short_count = 0;
constexpr int zero_count = -1;

struct Fault {
    Call call;
    long which; // 0: every
    int error;  // or short_count, zero_count
};

Fault faults[16];
int fault_count = -1; // not read yet
long calls[CALLS];

int parse_error(const char *name)
{
    if (strcmp(name, "EINTR") == 0)
        return EINTR;
    if (strcmp(name, "EAGAIN") == 0)
        return EAGAIN;
    if (strcmp(name, "EIO") == 0)
        return EIO;
    if (strcmp(name, "EINVAL") == 0)
        return EINVAL;
    if (strcmp(name, "zero") == 0)
        return zero_count;
    return short_count;
}

void read_faults()
{
    fault_count = 0;
    const char *faults_wanted = getenv("DIRWARP_FAIL_IO");
    if (faults_wanted == nullptr)
        return;
    static const char *const names[CALLS] = {"read", "write", "writev", "poll"};
    char buf[512];
    strncpy(buf, faults_wanted, sizeof buf - 1);
    buf[sizeof buf - 1] = '\0';
    char *save = nullptr;
    for (char *item = strtok_r(buf, ",", &save);
         item != nullptr && fault_count < 16;
         item = strtok_r(nullptr, ",", &save)) {
        char *which = strchr(item, ':');
        char *fault = which != nullptr ? strchr(which + 1, ':') : nullptr;
        if (fault == nullptr)
            continue;
        *which++ = '\0';
        *fault++ = '\0';
        for (int c = 0; c < CALLS; ++c)
            if (strcmp(item, names[c]) == 0)
                faults[fault_count++] =
                    Fault{static_cast<Call>(c),
                          strcmp(which, "every") == 0 ? 0 : atol(which),
                          parse_error(fault)};
    }
}

// The fault for this call of kind c, if any: nullptr for none.
const Fault *fault_for(Call c, int fd)
{
    if (fd != STDIN_FILENO && fd != STDOUT_FILENO)
        return nullptr;
    if (fault_count < 0)
        read_faults();
    const long n = ++calls[c];
    for (int i = 0; i < fault_count; ++i) {
        const Fault &f = faults[i];
        if (f.call != c)
            continue;
        if (f.which == n ||
            (f.which == 0 && (f.error <= short_count || n % 2 == 0)))
            return &faults[i];
    }
    return nullptr;
}

enum Action { AS_ASKED, SHORT, ZERO, FAIL };

// Counts the returns of 0 and ends a process that keeps retrying them.
Action zero()
{
    static int returned = 0;
    if (++returned >= 1000)
        abort();
    return ZERO;
}

// What this call of kind c on fd is to do; for FAIL errno is set.
Action fault(Call c, int fd)
{
    const Fault *f = fault_for(c, fd);
    if (f == nullptr)
        return AS_ASKED;
    if (f->error == short_count)
        return SHORT;
    if (f->error == zero_count)
        return zero();
    errno = f->error;
    return FAIL;
}

// At most half of n bytes, at least one.
size_t shortened(size_t n)
{
    return n > 1 ? n / 2 : n;
}

// A read or write of count bytes as the faults say: move(n) makes the
// real call for n bytes.
template <typename Move>
ssize_t transfer(Call c, int fd, size_t count, const Move &move)
{
    switch (fault(c, fd)) {
    case FAIL:
        return -1;
    case ZERO:
        return 0;
    case SHORT:
        return move(shortened(count));
    case AS_ASKED:
        break;
    }
    return move(count);
}

template <typename F> F real(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

ssize_t read(int fd, void *buf, size_t count)
{
    static auto next = real<ssize_t (*)(int, void *, size_t)>("read");
    return transfer(READ, fd, count,
                    [fd, buf](size_t n) { return next(fd, buf, n); });
}

ssize_t write(int fd, const void *buf, size_t count)
{
    static auto next = real<ssize_t (*)(int, const void *, size_t)>("write");
    return transfer(WRITE, fd, count,
                    [fd, buf](size_t n) { return next(fd, buf, n); });
}

ssize_t writev(int fd, const iovec *iov, int iovcnt)
{
    static auto next = real<ssize_t (*)(int, const iovec *, int)>("writev");
    const Action f = fault(WRITEV, fd);
    if (f == FAIL)
        return -1;
    if (f == ZERO)
        return 0;
    if (f == SHORT && iovcnt > 0) {
        // Half of the first buffer alone.
        iovec first = iov[0];
        first.iov_len = shortened(first.iov_len);
        return next(fd, &first, 1);
    }
    return next(fd, iov, iovcnt);
}

int poll(pollfd *fds, nfds_t nfds, int timeout)
{
    static auto next = real<int (*)(pollfd *, nfds_t, int)>("poll");
    // A poll that fails never waits; "short" and "zero" mean nothing for
    // it.
    if (nfds == 1 && fault(POLL, fds[0].fd) == FAIL)
        return -1;
    return next(fds, nfds, timeout);
}
}
