// SPDX-License-Identifier: ISC
//
// directory_test.cpp - directories opened by name, an entry of one never
// through a symbolic link, and their entries read.

#include "common/files/directory.hpp"

#include "tree.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using dirwarp::tool::open_directory;
using dirwarp::tool::open_directory_at;
using dirwarp::tool::read_directory;

class Directory : public testing::Test {
  protected:
    Tree tree{{{"d/f", "x"}, {"link", "", "d"}}};

    // The sorted names in the directory open at fd.
    static std::vector<std::string> names(int fd)
    {
        std::vector<std::string> all;
        EXPECT_TRUE(read_directory(
            fd, [&](const dirent &e) { all.emplace_back(e.d_name); }));
        std::sort(all.begin(), all.end());
        return all;
    }
};

TEST_F(Directory, ByNameFollowsALink)
{
    const int fd = open_directory(tree.path("link"));
    ASSERT_GE(fd, 0) << strerror(errno);
    EXPECT_EQ(names(fd), (std::vector<std::string>{".", "..", "f"}));
    close(fd);
}

TEST_F(Directory, AnEntryNeverThroughALink)
{
    const int top = open_directory(tree.dir());
    ASSERT_GE(top, 0) << strerror(errno);
    const int d = open_directory_at(top, "d");
    EXPECT_GE(d, 0) << strerror(errno);
    errno = 0;
    EXPECT_EQ(open_directory_at(top, "link"), -1);
    EXPECT_TRUE(errno == ELOOP || errno == ENOTDIR) << strerror(errno);
    // The directory read stays open for the work in it.
    EXPECT_GE(faccessat(d, "f", R_OK, 0), 0);
    EXPECT_EQ(names(d), (std::vector<std::string>{".", "..", "f"}));
    EXPECT_GE(faccessat(d, "f", R_OK, 0), 0);
    close(d);
    close(top);
}

TEST_F(Directory, WhatIsNoDirectory)
{
    errno = 0;
    EXPECT_EQ(open_directory(tree.path("d/f")), -1);
    EXPECT_EQ(errno, ENOTDIR);
    errno = 0;
    EXPECT_EQ(open_directory(tree.path("none")), -1);
    EXPECT_EQ(errno, ENOENT);
    const int d = open_directory(tree.path("d"));
    ASSERT_GE(d, 0);
    errno = 0;
    EXPECT_EQ(open_directory_at(d, "f"), -1);
    EXPECT_EQ(errno, ENOTDIR);
    close(d);
    // A descriptor that is no directory cannot be read as one.
    errno = 0;
    EXPECT_FALSE(read_directory(-1, [](const dirent &) {}));
    EXPECT_EQ(errno, EBADF);
}

} // namespace
