// SPDX-License-Identifier: ISC
//
// dirwarp-strings as a coprocess: each answer arrives while the tool waits
// for the next name.

#include "coprocess.hpp"

#include <string>

#include <dirent.h>
#include <poll.h>
#include <sched.h>

namespace {

// How many threads the process pid runs.
size_t threads_of(pid_t pid)
{
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    size_t n = 0;
    if (DIR *d = opendir(dir.c_str()); d != nullptr) {
        while (const dirent *e = readdir(d))
            n += e->d_name[0] != '.' ? 1 : 0;
        closedir(d);
    }
    return n;
}

class Coprocess : public CoprocessTest {
  protected:
    void SetUp() override { start({DIRWARP_STRINGS, "-"}, {}); }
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

// A burst read at once shares the stream among threads where there are
// processors for them; the answers still come before the next name.
TEST_F(Coprocess, AnswersEachNameAfterABurst)
{
    send("/x=/a\n/a/0\n");
    EXPECT_EQ(answer(), "/x/0\n");
    // The tool waits in a read now; a pipe holds 64 KiB, which it then
    // reads in one.
    std::string burst;
    std::string want;
    for (int i = 1; burst.size() < 60000; ++i) {
        burst +=
            "/a/" + std::to_string(i) + "/f.c\n/b/" + std::to_string(i) + "\n";
        want +=
            "/x/" + std::to_string(i) + "/f.c\n/b/" + std::to_string(i) + "\n";
    }
    send(burst);
    std::string got;
    while (got.size() < want.size()) {
        const std::string line = answer();
        if (line.empty())
            break;
        got += line;
    }
    EXPECT_EQ(got, want);
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 1) {
        EXPECT_GT(threads_of(pid_), 1U) << "the stream was not shared";
    }
    for (const char *name : {"/a/last", "/b", "/a"}) {
        send(std::string(name) + "\n");
        EXPECT_EQ(answer(), (name[1] == 'a' ? "/x" + std::string(name + 2)
                                            : std::string(name)) +
                                "\n");
    }
    EXPECT_EQ(finish(), 0);
}

TEST_F(Coprocess, ALastNameWithoutNewlineComesAtTheEnd)
{
    send("/x=/a\n/a/b");
    pollfd p{out_, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 200), 0) << "the name is not complete yet";
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(answer(), "/x/b\n");
}

} // namespace
