// SPDX-License-Identifier: ISC
//
// map_select_test.cpp - what scan reads: --exclude, --include and
// --exclude-dir on the files of the walk and on the members of an archive
// built here with tar and gzip; --files-from, one name a line or NUL-ended
// with -0; --shard=K/N, whose shards together are the whole run, once.

#include "cases.hpp"
#include "map_tool.hpp"
#include "tree.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

const char *const tool = DIRWARP_MAP;

Outcome bash(const std::string &command, const std::string &cwd)
{
    return run("/bin/bash", {.args = {"-c", command},
                             .env = {"PATH=/usr/bin:/bin"},
                             .cwd = cwd,
                             .helper = true});
}

// Where each finding of a text report is: its line up to ":LINE:COLUMN:",
// every file here holding one name at 1:1.
std::vector<std::string> places(const std::string &report)
{
    std::vector<std::string> at;
    for (const std::string &line : lines(report))
        at.push_back(line.substr(0, line.find(":1:1: ")));
    return at;
}

// src/ on disk, and pkg.tar holding the like with a compressed changelog.
class Selected : public testing::Test {
  protected:
    void SetUp() override
    {
        for (const char *program : {"tar", "gzip"})
            if (bash(std::string("command -v ") + program, "/").status != 0)
                GTEST_SKIP() << program << " is not installed";
        const Outcome made = bash(
            "mkdir -p m/usr/share/doc/p m/usr/src/testdata &&"
            " echo /b/l > m/usr/share/doc/p/changelog &&"
            " echo /b/z | gzip -n > m/usr/share/doc/p/changelog.gz &&"
            " echo /b/x > m/usr/src/x.c && echo /b/y > m/usr/src/testdata/y.c "
            "&&"
            " tar -C m --sort=name --format=ustar -cf pkg.tar ./usr && rm -r m",
            tree_.dir());
        ASSERT_EQ(made.status, 0) << made;
    }

    std::vector<std::string> scan(std::vector<std::string> options)
    {
        options.insert(options.begin(), {"scan", "-e", "/b", "-r", "."});
        const Outcome o = run(tool, {.args = options, .cwd = tree_.dir()});
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(o.status, o.out.empty() ? 0 : 1);
        return places(o.out);
    }

    Tree tree_{{{"src/a.c", "/b/a\n", ""},
                {"src/a.h", "/b/h\n", ""},
                {"src/testdata/bad.c", "/b/t\n", ""}}};
};

constexpr const char *changelog = "./pkg.tar!./usr/share/doc/p/changelog";
constexpr const char *changelog_gz =
    "./pkg.tar!./usr/share/doc/p/changelog.gz!changelog";
constexpr const char *y_c = "./pkg.tar!./usr/src/testdata/y.c";
constexpr const char *x_c = "./pkg.tar!./usr/src/x.c";

TEST_F(Selected, GlobsOnFilesAndMembers)
{
    using Places = std::vector<std::string>;
    const std::vector<std::pair<std::vector<std::string>, Places>> rows = {
        {{},
         {changelog, changelog_gz, y_c, x_c, "./src/a.c", "./src/a.h",
          "./src/testdata/bad.c"}},
        // A glob without "/" meets the last name of a path.
        {{"--exclude=*.h"},
         {changelog, changelog_gz, y_c, x_c, "./src/a.c",
          "./src/testdata/bad.c"}},
        {{"--exclude", "changelog.gz"},
         {changelog, y_c, x_c, "./src/a.c", "./src/a.h",
          "./src/testdata/bad.c"}},
        // One with "/" meets the whole path below the operand, or in the
        // archive, from its start.
        {{"--exclude=src/*.c"},
         {changelog, changelog_gz, y_c, x_c, "./src/a.h",
          "./src/testdata/bad.c"}},
        {{"--exclude=usr/src/*"},
         {changelog, changelog_gz, y_c, "./src/a.c", "./src/a.h",
          "./src/testdata/bad.c"}},
        {{"--exclude-dir=testdata"},
         {changelog, changelog_gz, x_c, "./src/a.c", "./src/a.h"}},
        {{"--exclude=pkg.tar"},
         {"./src/a.c", "./src/a.h", "./src/testdata/bad.c"}},
        // What an --include selects is read with all it holds; archives
        // that it does not are opened to look for members that it does.
        {{"--include=*.c"}, {y_c, x_c, "./src/a.c", "./src/testdata/bad.c"}},
        {{"--include=pkg.tar"}, {changelog, changelog_gz, y_c, x_c}},
        {{"--include=changelog"}, {changelog, changelog_gz}},
        {{"--include=changelog.gz"}, {changelog_gz}},
        // --exclude wins; "**" crosses names.
        {{"--include=*.c", "--exclude=**/testdata/**"}, {x_c, "./src/a.c"}},
        {{"--include=*.h", "--include=x.c"}, {x_c, "./src/a.h"}},
    };
    for (const auto &[options, expected] : rows)
        EXPECT_EQ(scan(options), expected)
            << (options.empty() ? "none" : options.front());
}

// What is passed over is not read: a damaged archive in a directory that
// --exclude-dir names, or that --exclude matches, is no error.
TEST_F(Selected, WhatIsPassedOverIsNotRead)
{
    ASSERT_EQ(bash("mkdir -p src/broken && echo /b/1 | gzip -n | head -c 20 >"
                   " src/broken/bad.gz",
                   tree_.dir())
                  .status,
              0);
    const auto run_with = [&](const std::string &option) {
        return run(tool,
                   {.args = {"scan", "-e", "/b", "-r", "src", "-l", option},
                    .cwd = tree_.dir()});
    };
    const Outcome damaged = run_with("--include=*.h");
    EXPECT_EQ(damaged.status, 2) << damaged;
    EXPECT_EQ(damaged.out, "src/a.h\n");
    for (const char *option : {"--exclude-dir=broken", "--exclude=*.gz"}) {
        EXPECT_EQ(run_with(option),
                  (Outcome{"src/a.c\nsrc/a.h\nsrc/testdata/bad.c\n", "", 1}))
            << option;
    }
}

TEST(FilesFrom, NamesOneALineOrNulEnded)
{
    const Tree tree({{"a b", "/b/1\n", ""},
                     {"c", "/b/2\n", ""},
                     {"d/e", "/b/3\n", ""},
                     {"n\nl", "/b/4\n", ""},
                     {"list", "a b\n\nd\nc", ""}});
    const auto listed = [&](std::vector<std::string> args,
                            const std::string &input = "") {
        args.insert(args.begin(), {"scan", "-l"});
        return run(
            tool,
            {.args = args, .map = "/x=/b", .input = input, .cwd = tree.dir()});
    };
    // Each name an operand: a directory walked with -r.
    EXPECT_EQ(listed({"-r", "--files-from=list"}),
              (Outcome{"a b\nd/e\nc\n", "", 1}));
    // After the operands.
    EXPECT_EQ(listed({"c", "--files-from", "-"}, "a b\n"),
              (Outcome{"c\na b\n", "", 1}));
    // -0 for the names in and out.
    EXPECT_EQ(listed({"--files-from=-", "-0", "--null"},
                     std::string("n\nl\0a b\0", 8)),
              (Outcome{std::string("n\nl\0a b\0", 8), "", 1}));
    EXPECT_EQ(listed({"--files-from=-"}, ""), (Outcome{"", "", 0}));
    // A name that is not there is an error; so is a list that is not.
    EXPECT_EQ(listed({"--files-from=-"}, "c\nnone\n"),
              (Outcome{"c\n", "none: No such file or directory\n", 2}));
    EXPECT_EQ(listed({"c", "--files-from=nolist"}),
              (Outcome{"c\n", "nolist: No such file or directory\n", 2}));
}

TEST(SelectUsage, RefusedBeforeAnyFileIsRead)
{
    const std::vector<std::pair<std::vector<std::string>, std::string>> rows = {
        {{"scan", "-0", "f"}, "scan -0 goes with -l or --files-from"},
        {{"scan", "-c", "--null", "f"}, "scan -0 goes with -l or --files-from"},
        {{"scan", "--shard=0/2", "f"},
         "bad --shard '0/2': K/N with 1 <= K <= N"},
        {{"scan", "f", "--shard", "3/2"},
         "bad --shard '3/2': K/N with 1 <= K <= N"},
        {{"scan", "--shard=1", "f"}, "bad --shard '1': K/N with 1 <= K <= N"},
        {{"scan", "--files-from=-", "-"},
         "scan reads standard input once: as the file - or as "
         "--files-from=-, not both"},
        {{"scan", "--exclude"}, "--exclude needs a GLOB"},
        {{"scan", "--exclude=*.c"}, "scan needs at least one PATH"},
    };
    for (const auto &[args, message] : rows)
        EXPECT_EQ(run(tool, {.args = args, .map = "/x=/b"}),
                  (Outcome{"", usage_error(message), 2}))
            << args[1];
}

// The files of the run named by -l, a set.
std::set<std::string> named(const Outcome &o)
{
    const std::vector<std::string> all = lines(o.out);
    return {all.begin(), all.end()};
}

// Each file is in one shard of N, whatever the operand's spelling, the
// order of the walk or the number of threads: together the shards are the
// run without them.
TEST(Shards, TogetherTheWholeRunEachFileOnce)
{
    std::vector<Entry> files;
    for (int i = 0; i < 60; ++i)
        files.push_back({"pool/p" + std::to_string(i % 7) + "/f" +
                             std::to_string(i) + ".deb",
                         "/b/" + std::to_string(i) + "\n", ""});
    const Tree tree(files);
    const auto scan = [&](const std::string &operand,
                          const std::vector<std::string> &more) {
        std::vector<std::string> args = {"scan", "-l", "-r", operand};
        args.insert(args.end(), more.begin(), more.end());
        return run(tool, {.args = args, .map = "/x=/b", .cwd = tree.dir()});
    };
    const std::set<std::string> whole = named(scan("pool", {}));
    ASSERT_EQ(whole.size(), 60U);
    std::set<std::string> joined;
    size_t total = 0;
    for (const char *shard : {"--shard=1/3", "--shard=2/3", "--shard=3/3"}) {
        const Outcome o = scan("pool", {shard});
        const std::set<std::string> part = named(o);
        EXPECT_FALSE(part.empty()) << shard;
        EXPECT_EQ(o.status, 1) << o;
        total += part.size();
        joined.insert(part.begin(), part.end());
        // The same share by the path below the operand, however the
        // operand is written, on one thread or many.
        std::set<std::string> again;
        for (const std::string &f :
             named(run("/usr/bin/taskset",
                       {.args = {"-c", one_cpu(), tool, "scan", "-l", "-r",
                                 tree.dir() + "/./pool/", shard},
                       .map = "/x=/b",
                       .helper = true})))
            again.insert("pool/" + f.substr(tree.dir().size() + 8));
        EXPECT_EQ(again, part) << shard;
    }
    EXPECT_EQ(joined, whole);
    EXPECT_EQ(total, whole.size()) << "a file in two shards";
    EXPECT_EQ(named(scan("pool", {"--shard=1/1"})), whole);
}

} // namespace
