// SPDX-License-Identifier: ISC
//
// run_command.cpp - fork, exec and wait, with the signals a build's
// parent must not die of before its child.

#include "exec/run_command.hpp"

#include "common/messages.hpp"

#include <dirwarp/map.hpp>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace dirwarp::tool::exec {

namespace {

// Forks the command, waits for it and turns its wait status into a shell's. The signal handling is
// changed before the fork and put back on both sides: by start in the child, by run_command in the
// parent. child holds the pid for hand_on while the command is waited for, and is 0 otherwise.
volatile sig_atomic_t child = 0;

extern "C" void hand_on(int sig)
{
    // kill with pid 0 would signal the whole process group, this process included.
    if (child > 0)
        kill(static_cast<pid_t>(child), sig);
}

struct Dispositions {
    struct sigaction interrupt {
    }, quit{}, term{}, hangup{};
};

Dispositions while_waiting()
{
    Dispositions old;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old.interrupt);
    sigaction(SIGQUIT, &ignore, &old.quit);
    struct sigaction forward {};
    forward.sa_handler = hand_on;
    sigemptyset(&forward.sa_mask);
    forward.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &forward, &old.term);
    sigaction(SIGHUP, &forward, &old.hangup);
    return old;
}

void restore(const Dispositions &old)
{
    sigaction(SIGINT, &old.interrupt, nullptr);
    sigaction(SIGQUIT, &old.quit, nullptr);
    sigaction(SIGTERM, &old.term, nullptr);
    sigaction(SIGHUP, &old.hangup, nullptr);
}

// In the child: the signals as the parent found them (SIGPIPE included,
// which dirwarp-map ignores for itself), then the command.
[[noreturn]] void start(std::span<char *const> argv, const Dispositions &old)
{
    // Ignored signals stay ignored across exec, so without this the command would start deaf to
    // the terminal's interrupts.
    restore(old);
    signal(SIGPIPE, SIG_DFL);
    std::vector<char *> args(argv.begin(), argv.end());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    const int err = errno;
    say({.named = true,
         .about = "exec",
         .text = dirwarp::quote(args[0]),
         .err = err});
    // _exit keeps the forked copy from running the parent's exit handlers or flushing its buffered
    // output a second time.
    _exit(err == ENOENT ? 127 : 126);
}

} // namespace

int run_command(std::span<char *const> argv)
{
    const Dispositions old = while_waiting();
    const pid_t pid = fork();
    if (pid == 0)
        start(argv, old);
    if (pid < 0) {
        const int err = errno;
        restore(old);
        say({.named = true,
             .about = "exec",
             .text = "cannot start",
             .err = err});
        return 126;
    }
    child = pid;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The pid is free for reuse once waited for, so hand_on must not signal it any more.
    child = 0;
    restore(old);
    // A command ended by SIGTERM, 15, gives 143.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

} // namespace dirwarp::tool::exec
