// SPDX-License-Identifier: ISC
//
// dirwarp-paths - rewrite path names component by component by the prefix
// map in BUILD_PATH_PREFIX_MAP.

#include "index.hpp"
#include "map.hpp"

#include <dirwarp/block_io.hpp>
#include <dirwarp/map_format.hpp>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

using dirwarp::stream::write_goes_on;

// Writes name and a newline to standard output in one go, so each line
// reaches the stream as soon as it is complete.  Resumes after signals and
// short counts, and waits on a descriptor in non-blocking mode, by the
// write loop's rule.  Returns false with errno set on failure.
bool write_line(std::string_view name)
{
    char newline = '\n';
    iovec iov[2] = {{const_cast<char *>(name.data()), name.size()},
                    {&newline, 1}};
    iovec *pending = iov;
    int count = 2;
    while (count > 0) {
        const ssize_t n = writev(STDOUT_FILENO, pending, count);
        if (!write_goes_on(STDOUT_FILENO, n))
            return false;
        if (n < 0)
            continue;
        auto done = static_cast<size_t>(n);
        while (count > 0 && done >= pending->iov_len) {
            done -= pending->iov_len;
            ++pending;
            --count;
        }
        if (count > 0) {
            pending->iov_base = static_cast<char *>(pending->iov_base) + done;
            pending->iov_len -= done;
        }
    }
    return true;
}

// Whether standard output is open at all.  Output to a descriptor that is
// not is discarded and the run goes on; a descriptor that is open but fails
// to take the output (read-only, a closed pipe, a full disk) is an error.
bool stdout_open()
{
    return fcntl(STDOUT_FILENO, F_GETFD) != -1 || errno != EBADF;
}

// Prints text in the error-report form and gives the failure status.
int fail(const char *text)
{
    perror(text);
    return EXIT_FAILURE;
}

// Called by operator new when no storage can be had.  It ends the run at
// once rather than throwing: with storage gone, even the exception might not
// be made.  Every line written so far has already been written out.
[[noreturn]] void out_of_storage()
{
    errno = ENOMEM;
    perror("failed to allocate memory");
    _exit(EXIT_FAILURE);
}

} // namespace

int main(int argc, char **argv)
{
    // A closed pipe then shows up as a write error rather than a signal.
    signal(SIGPIPE, SIG_IGN);
    std::set_new_handler(out_of_storage);
    const bool writing = stdout_open();

    const char *value = dirwarp::environ_value();
    const auto pm = dirwarp::paths::decode(
        value ? std::optional<std::string_view>(value) : std::nullopt);
    if (!pm) {
        fprintf(stderr, "%s\n", pm.error());
        return EXIT_FAILURE;
    }
    const dirwarp::paths::PairIndex index(*pm);
    for (int i = 1; i < argc; ++i) {
        const std::string mapped = dirwarp::paths::map_prefix(argv[i], index);
        if (writing && !write_line(mapped))
            return fail("failed to write to stdout");
    }
    return EXIT_SUCCESS;
}
