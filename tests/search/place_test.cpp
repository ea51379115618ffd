// SPDX-License-Identifier: ISC
//
// place_test.cpp - the directories of found files opened again: through
// no symbolic link, never another directory put in the place of one met,
// and from a directory held above without the names above it.

#include "search/walk/place.hpp"
#include "search/walk/walk.hpp"

#include "tree.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <functional>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace search = dirwarp::tool::search;
using search::Place;

search::Identity identity(const std::string &name)
{
    struct stat st {};
    EXPECT_EQ(stat(name.c_str(), &st), 0) << name;
    return {st.st_dev, st.st_ino};
}

// The places of t, t/a and t/a/b, as the walk met them.
struct Places {
    explicit Places(const Tree &tree)
        : t(std::make_shared<const Place>(tree.path("t"),
                                          identity(tree.path("t")))),
          a(std::make_shared<const Place>(t, "a", identity(tree.path("t/a")))),
          b(std::make_shared<const Place>(a, "b", identity(tree.path("t/a/b"))))
    {
    }
    std::shared_ptr<const Place> t, a, b;
};

std::string read_all(int fd)
{
    std::string bytes(64, '\0');
    const ssize_t n = read(fd, bytes.data(), bytes.size());
    close(fd);
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return bytes;
}

struct Change {
    const char *what;
    std::function<void(const Tree &)> made; // after the walk met t/a/b/f
    int opened; // 0 for a descriptor, else what open returns
    int err;    // errno for -1
};

class FoundFile : public testing::TestWithParam<Change> {};

TEST_P(FoundFile, OpenedWhereTheWalkFoundIt)
{
    const Change &c = GetParam();
    const Tree tree({Entry{"t/a/b/f", "met", ""}});
    const Places p(tree);
    c.made(tree);
    search::FileOpener opener;
    errno = 0;
    const int fd = opener.open({tree.path("t/a/b/f"), true, p.b, "f"});
    if (c.opened == 0) {
        ASSERT_GE(fd, 0) << c.what;
        EXPECT_EQ(read_all(fd), "met") << c.what;
    } else {
        EXPECT_EQ(fd, c.opened) << c.what;
        if (c.opened == -1) {
            EXPECT_EQ(errno, c.err) << c.what;
        }
    }
}

// Another directory t/a holding t/a/b/f, the one met moved to t/old.
void another_a(const Tree &tree)
{
    ASSERT_EQ(rename(tree.path("t/a").c_str(), tree.path("t/old").c_str()), 0);
    ASSERT_EQ(mkdir(tree.path("t/a").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(tree.path("t/a/b").c_str(), 0700), 0);
    const int fd = open(tree.path("t/a/b/f").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_EQ(write(fd, "new", 3), 3);
    close(fd);
}

INSTANTIATE_TEST_SUITE_P(
    Walk, FoundFile,
    testing::Values(
        Change{"nothing changed", [](const Tree &) {}, 0, 0},
        Change{"a directory on the way now a link to it",
               [](const Tree &tree) {
                   ASSERT_EQ(rename(tree.path("t/a").c_str(),
                                    tree.path("t/a2").c_str()),
                             0);
                   ASSERT_EQ(symlink("a2", tree.path("t/a").c_str()), 0);
               },
               -2, 0},
        Change{"a directory on the way now another one", another_a, -1, ENOENT},
        Change{"the file now a link to itself",
               [](const Tree &tree) {
                   ASSERT_EQ(rename(tree.path("t/a/b/f").c_str(),
                                    tree.path("t/a/b/g").c_str()),
                             0);
                   ASSERT_EQ(symlink("g", tree.path("t/a/b/f").c_str()), 0);
               },
               -2, 0},
        Change{"the directory gone",
               [](const Tree &tree) {
                   ASSERT_EQ(rename(tree.path("t/a/b").c_str(),
                                    tree.path("t/c").c_str()),
                             0);
               },
               -1, ENOENT}),
    [](const testing::TestParamInfo<Change> &info) {
        std::string name;
        for (const char *c = info.param.what; *c != '\0'; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c)) != 0)
                name += *c;
        return name;
    });

// Opened from a directory held above, the names above it play no part:
// the operand moved away, t/a/b is still found from t/a.
TEST(PlaceOpen, FromAHeldDirectoryAbove)
{
    const Tree tree({Entry{"t/a/b/f", "met", ""}});
    const Places p(tree);
    const int a = open(tree.path("t/a").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(a, 0);
    ASSERT_EQ(rename(tree.path("t").c_str(), tree.path("u").c_str()), 0);
    const int b = p.b->open_from(p.a.get(), a);
    ASSERT_GE(b, 0);
    struct stat st {};
    ASSERT_EQ(fstat(b, &st), 0);
    EXPECT_EQ((search::Identity{st.st_dev, st.st_ino}), p.b->self());
    close(b);
    EXPECT_EQ(p.b->open_from(nullptr, -1), -1) << "t is gone";
    EXPECT_EQ(errno, ENOENT);
    close(a);
}

} // namespace
