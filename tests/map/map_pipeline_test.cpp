// SPDX-License-Identifier: ISC
//
// map_pipeline_test.cpp - dirwarp-map in pipelines: a reader that has
// gone ends every verb that prints as it ends grep; the names of scan -l
// as xargs takes them, raw with -0; --diff that patch and git apply take
// whatever the file's name; the lines of a run in file order on a
// terminal.

#include "cases.hpp"
#include "map_tool.hpp"
#include "tree.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace std::string_literals;

const char *const tool = DIRWARP_MAP;

struct Printing {
    const char *what;
    Call how;
    int status; // the verb's status for a run that could not go on
};

class ClosedOutput : public testing::TestWithParam<Printing> {};

// Killed by SIGPIPE as it came, as grep is; with SIGPIPE ignored, ended
// without a word.  Never a message about the write.
TEST_P(ClosedOutput, EndsTheRunAsGrepEnds)
{
    const Printing &p = GetParam();
    const Tree tree({{"f", "at /b/q\n", ""}, {"d/g", "/b/r\n", ""}});
    for (const bool ignored : {false, true}) {
        Call how = p.how;
        how.out = Stdout::CLOSED_PIPE;
        how.ignore_sigpipe = ignored;
        how.cwd = tree.dir();
        Outcome o = run(tool, how);
        // Killed by a signal, or ended at once by the thread whose write
        // failed, a process leaves valgrind the stacks of its threads to
        // report as possibly lost (a real fault is status 99).
        if (getenv("DIRWARP_VALGRIND") != nullptr)
            o.err.clear();
        EXPECT_EQ(o, (Outcome{"", "", ignored ? p.status : 128 + SIGPIPE}))
            << (ignored ? "SIGPIPE ignored" : "SIGPIPE as by default");
        EXPECT_EQ(tree.read("f"), "at /b/q\n");
    }
}

// Many lines, so that the stream verbs write before their input ends.
std::string many(const std::string &line)
{
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += line;
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    EveryVerbThatPrints, ClosedOutput,
    testing::Values(
        Printing{"help", {.args = {"--help"}}, 1},
        Printing{"add", {.args = {"add", "/y", "/b"}, .map = "/x=/b"}, 1},
        Printing{"remove", {.args = {"remove", "/c"}, .map = "/x=/b:/y=/c"}, 1},
        Printing{"list", {.args = {"list"}, .map = "/x=/b"}, 1},
        Printing{"explain", {.args = {"explain", "/b/q"}, .map = "/x=/b"}, 1},
        Printing{"unmap", {.args = {"unmap", "/x/q"}, .map = "/x=/b"}, 1},
        Printing{"gdb", {.args = {"gdb"}, .map = "/x=/b"}, 1},
        Printing{"lldb", {.args = {"lldb"}, .map = "/x=/b"}, 1},
        Printing{"flags", {.args = {"flags", "gcc"}, .map = "/x=/b"}, 1},
        Printing{"from-flags",
                 {.args = {"from-flags", "-ffile-prefix-map=/b=/x"}},
                 2},
        Printing{
            "export", {.args = {"export", "--format=json"}, .map = "/x=/b"}, 1},
        Printing{"apply names", {.args = {"apply", "/b/q"}, .map = "/x=/b"}, 1},
        Printing{"apply stream",
                 {.args = {"apply"},
                  .map = "/x=/b",
                  .input = many("/b/q\n"),
                  .in = Stdin::DATA},
                 1},
        Printing{"apply paths stream",
                 {.args = {"apply", "--paths"},
                  .map = "/x=/b",
                  .input = many("/b/q\n"),
                  .in = Stdin::DATA},
                 1},
        Printing{"scan", {.args = {"scan", "f"}, .map = "/x=/b"}, 2},
        Printing{"scan -l -0",
                 {.args = {"scan", "-r", "-l", "-0", "."}, .map = "/x=/b"},
                 2},
        Printing{"scan json",
                 {.args = {"scan", "--format=json", "f"}, .map = "/x=/b"},
                 2},
        Printing{"rewrite --diff",
                 {.args = {"rewrite", "f", "--diff"}, .map = "/x=/b"},
                 2},
        Printing{"rewrite --dry-run",
                 {.args = {"rewrite", "-r", ".", "--dry-run"}, .map = "/x=/b"},
                 2},
        Printing{"rewrite filter",
                 {.args = {"rewrite"},
                  .map = "/x=/b",
                  .input = many("/b/q\n"),
                  .in = Stdin::DATA},
                 2}),
    case_name<testing::TestParamInfo<Printing>>);

// Names holding what a list of names one a line does not need quoted
// (":", ",", blanks, quotes, non-ASCII), and what a terminal acts on.
const std::vector<Entry> odd_names = {
    {"a,b:c.txt", "/b\n", ""}, {"s p", "/b\n", ""},
    {"\"q\\", "/b\n", ""},     {"\xc3\xa9.txt", "/b\n", ""},
    {"t\tab", "/b\n", ""},     {"e\x1b[31m", "/b\n", ""},
    {"n\nl", "/b\n", ""},      {"clean", "none\n", ""},
};

TEST(ScanList, NamesAsGrepListsThemAndRawWithNull)
{
    const Tree tree(odd_names);
    const Call how{
        .args = {"scan", "-l", "-r", "."}, .map = "/x=/b", .cwd = tree.dir()};
    EXPECT_EQ(run(tool, how), (Outcome{"./\"q\\\n"
                                       "./a,b:c.txt\n"
                                       "\"./e\\033[31m\"\n"
                                       "\"./n\\nl\"\n"
                                       "./s p\n"
                                       "\"./t\\tab\"\n"
                                       "./\xc3\xa9.txt\n",
                                       "", 1}));
    Call null = how;
    null.args.emplace_back("-0");
    EXPECT_EQ(run(tool, null),
              (Outcome{"./\"q\\\0./a,b:c.txt\0./e\x1b[31m\0./n\nl\0"
                       "./s p\0./t\tab\0./\xc3\xa9.txt\0"s,
                       "", 1}));
}

Outcome bash(const std::string &command, const std::string &cwd)
{
    return run("/bin/bash", {.args = {"-c", command},
                             .map = "/x=/b",
                             .env = {"PATH=/usr/bin:/bin"},
                             .cwd = cwd,
                             .helper = true});
}

// scan -l -0 | xargs -0 hands every name to the next program whole.
TEST(ScanList, NullNamesThroughXargs)
{
    const Tree tree(odd_names);
    EXPECT_EQ(
        bash(std::string(tool) + " scan -r -l -0 . | xargs -0 stat -c '[%n]'",
             tree.dir()),
        (Outcome{"[./\"q\\]\n[./a,b:c.txt]\n[./e\x1b[31m]\n[./n\nl]\n"
                 "[./s p]\n[./t\tab]\n[./\xc3\xa9.txt]\n",
                 "", 0}));
}

bool have(const std::string &program)
{
    return bash("command -v " + program + " >/dev/null", "/").status == 0;
}

// The diff of rewrite --diff applies with patch -p0 and with git apply
// -p0 (its names have no a/ and b/ to strip), whatever the name: the file ends
// as rewrite would have left it.
TEST(RewriteDiff, AppliesWithPatchAndGitApplyForAnyName)
{
    for (const char *program : {"patch", "git"})
        if (!have(program))
            GTEST_SKIP() << program << " is not installed";
    const std::vector<std::string> names = {
        "plain", "a b.txt", "t\tab",       "\xc3\xa9:x,y.txt",
        " lead", "trail ",  "\"q",         "b\\s",
        "n\nl",  "e\x1b[m", "sub/in d/x y"};
    const std::string before = "one\nat /b/q\nthree\n";
    const std::string after = "one\nat /x/q\nthree\n";
    for (const std::string &name : names) {
        std::string diff;
        {
            const Tree tree({{name, before, ""}});
            const Outcome o = run(tool, {.args = {"rewrite", "--diff", name},
                                         .map = "/x=/b",
                                         .cwd = tree.dir()});
            ASSERT_EQ(o.status, 1) << o;
            diff = o.out;
        }
        for (const std::string apply :
             {"patch -p0 -s", "git apply -p0 --unsafe-paths"}) {
            const Tree tree({{name, before, ""}, {"p.diff", diff, ""}});
            const Outcome o = bash(apply + " < p.diff", tree.dir());
            EXPECT_EQ(o.status, 0)
                << apply << " on " << name << ": " << o << diff;
            EXPECT_EQ(tree.read(name), after) << apply << " on " << name;
        }
    }
}

// On a terminal, standard output and standard error together: each file's
// lines, its errors among them, in the order of the files, and the summary
// last.
TEST(OnATerminal, LinesInFileOrder)
{
    if (!have("script"))
        GTEST_SKIP() << "script (util-linux) is not installed";
    std::vector<Entry> files;
    for (const char *name : {"f1", "f2", "f3", "f4", "f5", "f6"})
        files.push_back({name, "/b/q\n", ""});
    files.push_back({"d/f", "/b/q\n", ""});
    const Tree tree(files);
    const std::string scan = std::string(tool) + " scan -l f1 f2 d f3 f4 f5 f6";
    const std::string rewrite = std::string(tool) + " rewrite -r . --dry-run";
    const auto on_terminal = [&](const std::string &command) {
        Outcome o =
            bash("script -qec '" + command + "' /dev/null | tr -d '\\r'",
                 tree.dir());
        return o;
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(
            on_terminal(scan),
            (Outcome{"f1\nf2\nd: Is a directory\nf3\nf4\nf5\nf6\n", "", 0}));
        EXPECT_EQ(on_terminal(rewrite),
                  (Outcome{"./d/f: would replace 1 occurrence\n"
                           "./f1: would replace 1 occurrence\n"
                           "./f2: would replace 1 occurrence\n"
                           "./f3: would replace 1 occurrence\n"
                           "./f4: would replace 1 occurrence\n"
                           "./f5: would replace 1 occurrence\n"
                           "./f6: would replace 1 occurrence\n"
                           "would replace 7 occurrences in 7 files\n",
                           "", 0}));
    }
}

} // namespace
