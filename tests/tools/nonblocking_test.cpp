// SPDX-License-Identifier: ISC
//
// The tools on real pipes in non-blocking mode, as some parents hand their
// streams on: input that arrives in pauses, and a reader slower than the
// tool.  Both must wait for the pipe and go on, losing nothing.

#include "run.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The flag belongs to the open file description, which fork and dup2 share, so setting it here
// before start also makes the child's stream non-blocking.
void set_nonblocking(int fd)
{
    ASSERT_EQ(fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK), 0);
}

// Starts program with the given streams and environment.
pid_t start(const char *program, const std::vector<std::string> &args,
            const std::string &map, int in, int out, int err)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    // The child also inherits the parent's pipe ends. Were the write end of its own input left
    // open, it would never see the end of that input.
    for (int fd = 3; fd < 1024; ++fd)
        close(fd);
    std::vector<char *> argv{const_cast<char *>(program)};
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    // The variable is the whole environment of the child, and it is set even when map is empty.
    std::string var = "BUILD_PATH_PREFIX_MAP=" + map;
    char *envp[] = {var.data(), nullptr};
    execve(program, argv.data(), envp);
    // Reached only if execve fails; _exit leaves without running the exit handlers or flushing the
    // buffers copied from the parent.
    _exit(127);
}

// Waits again when a signal interrupts the wait. Death by signal 9 gives 137, so it cannot pass
// for success.
int finish(pid_t pid)
{
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

void pause_ms(int ms)
{
    usleep(static_cast<useconds_t>(ms) * 1000);
}

TEST(NonBlocking, StdinThatArrivesInPauses)
{
    if (getenv("DIRWARP_VALGRIND") != nullptr)
        GTEST_SKIP() << "not run through valgrind";
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    set_nonblocking(in[0]);
    const int out = memfd_create("out", 0);
    const int err = memfd_create("err", 0);
    const pid_t pid = start(DIRWARP_STRINGS, {"-"}, "", in[0], out, err);
    close(in[0]);

    std::string expected;
    // The cuts fall before the newline of the map line and inside the name /a/c, so a tool that
    // took an empty pipe for the end of a line or of the input would print something else.
    for (const std::string piece : {"/x=/a", "\n/a/b\n/a", "/c\n/q", "\n"}) {
        // Gives the tool time to drain the pipe and find it empty before the next piece.
        pause_ms(50);
        ASSERT_EQ(write(in[1], piece.data(), piece.size()),
                  static_cast<ssize_t>(piece.size()));
    }
    // This is the end of input for the tool, so it must come before the wait in finish.
    close(in[1]);
    EXPECT_EQ(finish(pid), 0);
    EXPECT_EQ(contents_of(out), "/x/b\n/x/c\n/q\n");
    EXPECT_EQ(contents_of(err), "");
}

struct SlowReader {
    const char *name;
    const char *program;
    std::vector<std::string> args;
    std::string input;
};

class NonBlockingStdout : public testing::TestWithParam<SlowReader> {};

// Far more than a pipe holds, read only after a pause and in small pieces.
TEST_P(NonBlockingStdout, SlowReaderGetsEverything)
{
    const SlowReader &s = GetParam();
    const Outcome expected =
        run(s.program, {.args = s.args, .map = "/x=/a", .input = s.input});
    ASSERT_EQ(expected.status, 0);
    // 256 KiB is four times the usual 64 KiB capacity of a Linux pipe, so the tool must meet a
    // full one.
    ASSERT_GT(expected.out.size(), size_t{1} << 18);

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    set_nonblocking(out[1]);
    const int in = memfd_create("in", 0);
    ASSERT_EQ(write(in, s.input.data(), s.input.size()),
              static_cast<ssize_t>(s.input.size()));
    // The child shares this file offset and would otherwise start at the end of the input.
    lseek(in, 0, SEEK_SET);
    const int err = memfd_create("err", 0);
    const pid_t pid = start(s.program, s.args, "/x=/a", in, out[1], err);
    // While the parent holds a write end, the read loop below would never get its 0 at the end.
    close(out[1]);

    pause_ms(100);
    std::string got;
    char buf[4096];
    ssize_t n;
    int pieces = 0;
    while ((n = read(out[0], buf, sizeof buf)) > 0) {
        got.append(buf, static_cast<size_t>(n));
        // At most 16 pieces of 4096 bytes, 64 KiB, are taken between pauses.
        if (++pieces % 16 == 0)
            pause_ms(1);
    }
    close(out[0]);
    // Waiting is right only after the pipe is drained; before that, the tool could still be
    // waiting for room.
    EXPECT_EQ(finish(pid), 0);
    EXPECT_EQ(contents_of(err), "");
    EXPECT_TRUE(got == expected.out)
        << got.size() << " bytes of " << expected.out.size();
    close(in);
}

std::vector<std::string> many_names(int count)
{
    std::vector<std::string> names;
    // The number makes each name distinct, so lost, repeated or reordered output shows.
    for (int i = 0; i < count; ++i)
        names.push_back("/a/" + std::string(40, 'n') + std::to_string(i));
    return names;
}

const std::string many_lines = [] {
    std::string input = "/x=/a\n";
    for (const std::string &n : many_names(40000))
        input += n + "\n";
    return input;
}();

// 8000 names come to about 380 KB of output, above the floor the test asserts.
INSTANTIATE_TEST_SUITE_P(
    Tools, NonBlockingStdout,
    testing::Values(
        SlowReader{"StringsStdin", DIRWARP_STRINGS, {"-"}, many_lines},
        SlowReader{"StringsArguments", DIRWARP_STRINGS, many_names(8000), ""},
        SlowReader{"Paths", DIRWARP_PATHS, many_names(8000), ""}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
