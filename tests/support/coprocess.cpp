// SPDX-License-Identifier: ISC

#include "coprocess.hpp"

#include <csignal>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs a program between two pipes so that a test can alternate send() and answer(). start() must
// come first: it forks, ties the pipes to the child's standard streams and keeps the parent's ends
// in in_ and out_. finish() ends the input and collects the status; TearDown() kills and reaps a
// child that is still there.
void CoprocessTest::start(const std::vector<std::string> &argv,
                          const std::vector<std::string> &env)
{
    int to_child[2];
    int from_child[2];
    ASSERT_EQ(pipe(to_child), 0);
    ASSERT_EQ(pipe(from_child), 0);
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char *> envp;
    for (const std::string &e : env)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
        dup2(to_child[0], STDIN_FILENO);
        dup2(from_child[1], STDOUT_FILENO);
        // A copy of to_child[1] left open here would keep the tool from ever seeing the end of its
        // input.
        for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]})
            close(fd);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    in_ = to_child[1];
    out_ = from_child[0];
}

void CoprocessTest::TearDown()
{
    if (in_ >= 0)
        close(in_);
    if (out_ >= 0)
        close(out_);
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void CoprocessTest::send(const std::string &text) const
{
    ASSERT_EQ(write(in_, text.data(), text.size()),
              static_cast<ssize_t>(text.size()));
}

std::string CoprocessTest::answer(char end) const
{
    std::string got;
    while (got.empty() || got.back() != end) {
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, 10000) != 1)
            break;
        char c = 0;
        // One byte at a time, so that nothing after end is taken from the next answer.
        if (read(out_, &c, 1) != 1)
            break;
        got += c;
    }
    return got;
}

int CoprocessTest::finish()
{
    close(in_);
    in_ = -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    // Tells TearDown() that the child is already reaped.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
