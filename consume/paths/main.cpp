// dirwarp-paths - rewrite path names component by component by the prefix
// map in BUILD_PATH_PREFIX_MAP.

#include "map.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <sys/uio.h>
#include <unistd.h>

namespace {

// Writes name and a newline to standard output in one go, so each line
// reaches the stream as soon as it is complete.  A descriptor that is not
// open swallows the bytes.  Returns false on any other failure, with errno
// set.
bool write_line(std::string_view name)
{
    char newline = '\n';
    iovec iov[2] = {{const_cast<char *>(name.data()), name.size()},
                    {&newline, 1}};
    iovec *pending = iov;
    int count = 2;
    while (count > 0) {
        const ssize_t n = writev(STDOUT_FILENO, pending, count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno == EBADF;
        }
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

    const char *value = getenv("BUILD_PATH_PREFIX_MAP");
    const auto pm =
        decode(value ? std::optional<std::string_view>(value) : std::nullopt);
    if (!pm) {
        fprintf(stderr, "%s\n", pm.error());
        return EXIT_FAILURE;
    }
    for (int i = 1; i < argc; ++i)
        if (!write_line(map_prefix(argv[i], *pm)))
            return fail("failed to write to stdout");
    return EXIT_SUCCESS;
}
