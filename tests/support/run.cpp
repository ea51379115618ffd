// SPDX-License-Identifier: ISC

#include "run.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs a program once in a forked child and gathers its exit status and what it wrote. run()
// prepares the descriptors, child() moves them into place, applies the limits and executes the
// program, and run() waits for its end before reading anything back. Captured output goes to
// memory files, not pipes, so the tool cannot block on a full pipe while nobody reads.
int memory_file(const std::string &contents)
{
    const int fd = memfd_create("dirwarp-test", 0);
    if (fd < 0)
        throw std::runtime_error("memfd_create failed");
    size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n =
            write(fd, contents.data() + done, contents.size() - done);
        if (n < 0)
            throw std::runtime_error("write to memfd failed");
        done += static_cast<size_t>(n);
    }
    // The child's descriptor shares this offset: without the rewind the tool would start at the
    // end of its input.
    lseek(fd, 0, SEEK_SET);
    return fd;
}

// Parent and child build the same name separately, since execve keeps the pid that fork returned.
std::string valgrind_log(pid_t pid)
{
    return "/tmp/dirwarp-valgrind-" + std::to_string(pid) + ".log";
}

[[noreturn]] void child(const char *program, const Call &how, int in, int out,
                        int err)
{
    if (how.in == Stdin::DIRECTORY)
        in = open("/", O_RDONLY | O_DIRECTORY);
    dup2(in, STDIN_FILENO);
    dup2(err, STDERR_FILENO);
    if (how.out == Stdout::CLOSED)
        close(STDOUT_FILENO);
    else
        dup2(out, STDOUT_FILENO);
    // Comes after the dup2 calls, as it also closes the originals of in, out and err.
    for (int fd = 3; fd < 1024; ++fd)
        close(fd);
    // An ignored signal stays ignored across execve, so the default is set explicitly too.
    signal(SIGPIPE, how.ignore_sigpipe ? SIG_IGN : SIG_DFL);
    if (how.stack_limit) {
        const rlimit lim{*how.stack_limit, *how.stack_limit};
        setrlimit(RLIMIT_STACK, &lim);
    }
    if (how.memory_limit) {
        const rlimit lim{*how.memory_limit, *how.memory_limit};
        setrlimit(RLIMIT_AS, &lim);
    }
    if (how.file_size_limit) {
        const rlimit lim{*how.file_size_limit, *how.file_size_limit};
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    // _exit leaves the parent's copied stdio buffers and exit handlers alone. Status 126 means a
    // failed chdir, 127 a failed execve.
    if (!how.cwd.empty() && chdir(how.cwd.c_str()) != 0)
        _exit(126);

    // Under DIRWARP_VALGRIND the tool runs inside valgrind, which reports to
    // a file of its own so that the tool's streams stay as they are.  Only
    // definite and indirect leaks are shown: a run that ends at once (a
    // closed output, a failed write) leaves its worker and writer threads
    // running, and their stacks are "possibly lost", not leaked.
    std::vector<char *> argv;
    const std::string log = "--log-file=" + valgrind_log(getpid());
    const bool under_valgrind =
        getenv("DIRWARP_VALGRIND") != nullptr && !how.helper;
    if (under_valgrind) {
        for (const char *a :
             {"valgrind", "--quiet", "--leak-check=full",
              "--errors-for-leak-kinds=definite,indirect",
              "--show-leak-kinds=definite,indirect",
              // Inlined frames only name the lines of a
              // report; reading them is a fifth of each
              // start, and the runs are thousands.
              "--read-inline-info=no", "--error-exitcode=99", "--track-fds=no"})
            argv.push_back(const_cast<char *>(a));
        argv.push_back(const_cast<char *>(log.c_str()));
    }
    argv.push_back(const_cast<char *>(program));
    for (const std::string &a : how.args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::string var = "BUILD_PATH_PREFIX_MAP=" + how.map.value_or("");
    std::vector<char *> envp;
    // An empty map still sets the variable, to nothing after "="; only an absent one leaves it
    // out. The vector holds pointers into var and more, which must outlive it.
    if (how.map)
        envp.push_back(var.data());
    std::vector<std::string> more = how.env;
    for (std::string &e : more)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    if (under_valgrind)
        execve(VALGRIND, argv.data(), envp.data());
    else
        execve(program, argv.data(), envp.data());
    _exit(127);
}

} // namespace

// Takes ownership of fd and closes it. The rewind is needed because the tool's writes moved the
// shared offset to the end.
std::string contents_of(int fd)
{
    std::string all;
    lseek(fd, 0, SEEK_SET);
    char buf[1 << 16];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        all.append(buf, static_cast<size_t>(n));
    close(fd);
    return all;
}

std::ostream &operator<<(std::ostream &os, const Outcome &o)
{
    return os << "{status " << o.status << ", out \"" << o.out << "\", err \""
              << o.err << "\"}";
}

Outcome run(const char *program, const Call &how)
{
    const int in = memory_file(how.input);
    const int err = memory_file("");
    int out = -1;
    int pipe_fds[2] = {-1, -1};
    switch (how.out) {
    case Stdout::CAPTURE:
    case Stdout::CLOSED:
        out = memory_file("");
        break;
    case Stdout::DEV_FULL:
        out = open("/dev/full", O_WRONLY);
        break;
    case Stdout::READ_ONLY:
        // Writes to a descriptor opened for reading fail with EBADF.
        out = open("/dev/null", O_RDONLY);
        break;
    case Stdout::CLOSED_PIPE:
        if (pipe(pipe_fds) != 0)
            throw std::runtime_error("pipe failed");
        // With no reader left, a write raises SIGPIPE, or fails with EPIPE when that is ignored.
        close(pipe_fds[0]); // nobody will ever read
        out = pipe_fds[1];
        break;
    }

    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0)
        child(program, how, in, out, err);

    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    close(in);
    Outcome o;
    // A death by signal becomes 128 plus its number, so SIGABRT, 6, gives 134.
    o.status =
        WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    o.err = contents_of(err);
    if (how.out == Stdout::CAPTURE)
        o.out = contents_of(out);
    else
        close(out);
    // What valgrind found goes with the outcome, which then differs.
    const std::string log = valgrind_log(pid);
    // Without valgrind there is normally no log, the open fails and err stays as the tool wrote
    // it.
    const int log_fd = open(log.c_str(), O_RDONLY);
    if (log_fd >= 0) {
        o.err += contents_of(log_fd);
        unlink(log.c_str());
    }
    return o;
}

// The lowest CPU this process may run on: an affinity of 2 and 3 gives "2". If the mask cannot be
// read, the answer is "0".
std::string one_cpu()
{
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0)
        for (int i = 0; i < CPU_SETSIZE; ++i)
            if (CPU_ISSET(i, &cpus))
                return std::to_string(i);
    return "0";
}
