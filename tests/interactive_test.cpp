// SPDX-License-Identifier: ISC
//
// dirwarp-strings as a coprocess: each answer arrives while the tool waits
// for the next name.

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the tool as a child process over two pipes, so that a test can write a line and see the
// reply before sending the next. SetUp starts the child, send and answer carry text each way, and
// finish closes the input and collects the exit status. finish also resets in_ and pid_, so
// TearDown, which kills and reaps a child not yet collected, leaves them alone.
class Coprocess : public testing::Test {
  protected:
    void SetUp() override
    {
        int to_child[2];
        int from_child[2];
        ASSERT_EQ(pipe(to_child), 0);
        ASSERT_EQ(pipe(from_child), 0);
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            dup2(to_child[0], STDIN_FILENO);
            dup2(from_child[1], STDOUT_FILENO);
            // The child must not keep to_child[1], or closing the parent's end in finish would
            // never give it end of input.
            for (int fd :
                 {to_child[0], to_child[1], from_child[0], from_child[1]})
                close(fd);
            char *const argv[] = {const_cast<char *>(DIRWARP_STRINGS),
                                  const_cast<char *>("-"), nullptr};
            char *const envp[] = {nullptr};
            execve(DIRWARP_STRINGS, argv, envp);
            _exit(127);
        }
        // The parent drops the child's ends, or reading from_child would never reach end of file
        // once the child is gone.
        close(to_child[0]);
        close(from_child[1]);
        in_ = to_child[1];
        out_ = from_child[0];
    }

    void TearDown() override
    {
        if (in_ >= 0)
            close(in_);
        close(out_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    void send(const std::string &text) const
    {
        ASSERT_EQ(write(in_, text.data(), text.size()),
                  static_cast<ssize_t>(text.size()));
    }

    // What the tool writes until a newline, or what it wrote when the time
    // ran out.
    std::string answer() const
    {
        std::string got;
        while (got.empty() || got.back() != '\n') {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 10000) != 1)
                break; // the tool sat on its output
            char c = 0;
            // One byte at a time: when "/x\n/x/2\n" is already waiting, the first call takes only
            // "/x\n" and leaves the rest to the next.
            if (read(out_, &c, 1) != 1)
                break;
            got += c;
        }
        return got;
    }

    // Closes the tool's input and returns its exit status.
    int finish()
    {
        close(in_);
        in_ = -1;
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
};

TEST_F(Coprocess, AnswersEachNameBeforeTheNextArrives)
{
    send("/x=/a\n");
    send("/a/1\n");
    EXPECT_EQ(answer(), "/x/1\n");
    send("/b\n");
    EXPECT_EQ(answer(), "/b\n");
    send("/a\n/a/2\n");
    EXPECT_EQ(answer(), "/x\n");
    EXPECT_EQ(answer(), "/x/2\n");
    EXPECT_EQ(finish(), 0);
}

TEST_F(Coprocess, ALastNameWithoutNewlineComesAtTheEnd)
{
    send("/x=/a\n/a/b");
    pollfd p{out_, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 200), 0) << "the name is not complete yet";
    EXPECT_EQ(finish(), 0);
    // What the tool wrote stays in the pipe after it exits, so it can still be read after finish.
    EXPECT_EQ(answer(), "/x/b\n");
}

} // namespace
