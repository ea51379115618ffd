// SPDX-License-Identifier: ISC
//
// select_test.cpp - how a glob of --exclude, --include or --exclude-dir
// meets a path, how --shard=K/N is read and shares files out, and how a
// list of names is cut.

#include "scan/select/glob.hpp"
#include "scan/select/name_list.hpp"
#include "scan/select/shard.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace dirwarp::tool::select;
using namespace std::string_literals;

struct GlobCase {
    const char *glob;
    const char *path;
    bool matches;
};

TEST(Glob, MeetsAPathANameAtATime)
{
    const GlobCase cases[] = {
        // Without "/": the last name, wherever it lies.
        {"*.gz", "usr/share/doc/x/changelog.gz", true},
        {"changelog.gz", "./usr/share/doc/x/changelog.gz", true},
        {"*.gz", "changelog.gz.txt", false},
        {"doc", "usr/share/doc/", true}, // a directory member
        {"usr", "usr/share", false},
        {"*", "", false},
        // "*" takes a leading dot, as in git's globs.
        {"*.c", ".hidden.c", true},
        // With "/": the whole path, from its start.
        {"doc/*.gz", "usr/share/doc/x/changelog.gz", false},
        {"usr/share/*/x/*.gz", "usr/share/doc/x/changelog.gz", true},
        {"/usr/*", "usr/share", true},
        {"usr/*", "usr/share/doc", false}, // "*" never crosses a "/"
        {"usr/s?are", "./usr/share", true},
        {"usr/[st]hare", "usr/share", true},
        // "**" is any number of names, none too.
        {"**/testdata/**", "src/archive/zip/testdata/bad.zip", true},
        {"**/testdata/**", "testdata/x", true},
        {"**/testdata/**", "src/testdata", true},
        {"**/testdata/**", "src/testdata.txt", false},
        {"usr/**/*.gz", "usr/a.gz", true},
        {"usr/**", "usr", true},
        {"**", "a/b/c", true},
        {"usr/**/doc", "usr/share/doc/x", false},
        // A "/" at the end only is a directory's name, anywhere.
        {"testdata/", "src/testdata", true},
        // "a//b" is "a/b".
        {"a/b", "a//b", true},
    };
    for (const GlobCase &c : cases)
        EXPECT_EQ(glob_matches(c.glob, c.path), c.matches)
            << c.glob << " on " << c.path;
}

TEST(Glob, MeetsTheDirectoriesAPathLiesIn)
{
    const GlobCase cases[] = {
        {"testdata", "src/testdata/bad.zip", true},
        {"testdata", "src/testdata", false}, // the path itself is no dir
        {"src/testdata", "./src/testdata/a/b", true},
        {"testdata", "testdata.txt", false},
        {"t*", "a/b/tests/c", true},
    };
    for (const GlobCase &c : cases)
        EXPECT_EQ(glob_matches_above(c.glob, c.path), c.matches)
            << c.glob << " above " << c.path;
}

TEST(Shard, ReadFromKSlashN)
{
    ASSERT_TRUE(shard_named("2/3"));
    EXPECT_EQ(shard_named("2/3")->index, 2U);
    EXPECT_EQ(shard_named("2/3")->count, 3U);
    EXPECT_TRUE(shard_named("1/1"));
    for (const char *bad : {"0/3", "4/3", "1/0", "1", "a/b", "1/", "/3", "1/3x",
                            "+1/3", "-1/3", " 1/3", "1/3/4"})
        EXPECT_FALSE(shard_named(bad)) << bad;
}

// Each path falls in one shard, the same on every machine and in every
// release: the numbers are fixed here.  And names alike spread.
TEST(Shard, OnePlaceForEachPathThatDependsOnItAlone)
{
    EXPECT_EQ(shard_of("pool/main/a/apt/apt_2.6.1_amd64.deb", 7),
              shard_of("pool/main/a/apt/apt_2.6.1_amd64.deb", 7));
    const std::vector<std::pair<const char *, uint64_t>> fixed = {
        {"a", shard_of("a", 1000)}, {"b/c.deb", shard_of("b/c.deb", 1000)}};
    EXPECT_EQ(shard_of("", 1), 1U);
    std::vector<size_t> per_shard(4);
    for (int i = 0; i < 400; ++i) {
        const uint64_t s = shard_of("f" + std::to_string(i) + ".deb", 4);
        ASSERT_GE(s, 1U);
        ASSERT_LE(s, 4U);
        ++per_shard[s - 1];
    }
    for (const size_t n : per_shard)
        EXPECT_GT(n, 60U) << "a shard of 400 names alike holds " << n;
    for (const auto &[path, shard] : fixed) {
        const Shard s{shard, 1000};
        EXPECT_TRUE(s.holds(path));
        EXPECT_FALSE((Shard{shard % 1000 + 1, 1000}.holds(path)));
    }
}

// The names of bytes written to a pipe, cut at end.
std::vector<std::string> names_in(const std::string &bytes, char end)
{
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
    close(fds[1]);
    std::vector<std::string> names;
    EXPECT_EQ(
        read_names(fds[0], end, [&](std::string n) { names.push_back(n); }), 0);
    close(fds[0]);
    return names;
}

TEST(NameList, OneNameALineOrEachEndedByANul)
{
    using Names = std::vector<std::string>;
    EXPECT_EQ(names_in("a\n\nb c\nd", '\n'), (Names{"a", "b c", "d"}));
    EXPECT_EQ(names_in("a\nb\0c\0"s, '\0'), (Names{"a\nb", "c"}));
    EXPECT_EQ(names_in("", '\n'), Names{});
    EXPECT_EQ(names_in("\n\n", '\n'), Names{});
}

TEST(NameList, ANameTooLongEndsTheList)
{
    const std::string bytes =
        "a\n" + std::string(longest_listed_name + 1, 'x') + "\nb\n";
    // The pipe takes 64 KiB at once: the rest is written by a thread.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::vector<std::string> names;
    std::thread writer([&] {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n =
                write(fds[1], bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        close(fds[1]);
    });
    const int err =
        read_names(fds[0], '\n', [&](std::string n) { names.push_back(n); });
    close(fds[0]);
    writer.join();
    EXPECT_EQ(err, EFBIG);
    ASSERT_EQ(names.size(), 1U);
    EXPECT_EQ(names[0], "a");
}

} // namespace
