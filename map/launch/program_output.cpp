// SPDX-License-Identifier: ISC
//
// program_output.cpp - a program run through posix_spawn with one of its
// outputs on a pipe.

#include "launch/program_output.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ; // NOLINT(readability-redundant-declaration)

namespace dirwarp::tool::launch {

namespace {

constexpr size_t most = size_t{64} * 1024;

// Reads fd to its end, keeping the first `most` bytes: the program is not
// left blocked on a full pipe.
std::string drained(int fd)
{
    std::string text;
    char block[4096];
    for (;;) {
        const ssize_t n = read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return text;
        const auto got = static_cast<size_t>(n);
        if (text.size() < most)
            text.append(block, std::min(got, most - text.size()));
    }
}

// The status of pid once it ends.
int waited(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return status;
}

} // namespace

std::optional<std::string> program_output(const std::vector<std::string> &argv,
                                          Stream stream)
{
    int pipe_fd[2];
    if (pipe2(pipe_fd, O_CLOEXEC) != 0)
        return std::nullopt;
    const int target = stream == Stream::out ? 1 : 2;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 3 - target, "/dev/null",
                                     O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fd[1], target);
    std::vector<char *> args;
    args.reserve(argv.size() + 1);
    for (const std::string &a : argv)
        // cppcheck-suppress useStlAlgorithm
        args.push_back(const_cast<char *>(a.c_str())); // NOLINT
    args.push_back(nullptr);
    pid_t pid = 0;
    const int failed =
        posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fd[1]);
    if (failed != 0) {
        close(pipe_fd[0]);
        return std::nullopt;
    }
    std::string text = drained(pipe_fd[0]);
    close(pipe_fd[0]);
    const int status = waited(pid);
    if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return text;
}

} // namespace dirwarp::tool::launch
