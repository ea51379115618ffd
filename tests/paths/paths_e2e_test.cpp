// SPDX-License-Identifier: ISC
//
// dirwarp-paths run as a process: stdout, stderr and status byte for byte.

#include "cases.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace {

// Both suites start this program through run() and compare the whole Outcome, so an unexpected
// byte on standard error or a wrong status fails a case just as wrong output does.
const char *const tool = DIRWARP_PATHS;

// Every path of the split table matches itself as a source prefix, leaving
// nothing, and a name one component longer leaves exactly that component.
class PathsSplit : public testing::TestWithParam<const char *> {};

TEST_P(PathsSplit, MatchesItself)
{
    const std::string path = GetParam();
    // Appending "/t" to an empty path would make it absolute, and the added component would no
    // longer be the sole one left.
    const std::string longer = path.empty() ? "t" : path + "/t";
    // The path goes into the map unescaped, which works because no path in the table holds ':',
    // '=' or '%'. For "a/.." the map is "/r=a/.." and the names are "a/.." and "a/../t", which
    // must print "/r/" and "/r/t".
    const Call how{.args = {path, longer}, .map = "/r=" + path};
    EXPECT_EQ(run(tool, how), (Outcome{"/r/\n/r/t\n", "", 0})) << path;
}

INSTANTIATE_TEST_SUITE_P(Table, PathsSplit,
                         testing::Values("", "/", "//", "/./a", "//a//b//", ".",
                                         "./", "./a", ".//a", "./../a", "../a",
                                         "a/..", "...", ".a", "a/.", "a/./b"));

class Paths : public testing::TestWithParam<Case> {};

TEST_P(Paths, Run)
{
    EXPECT_EQ(run(tool, GetParam().how), GetParam().expected)
        << GetParam().what;
}

// A case without .map runs with the variable unset, unlike .map = "". The map is decoded even when
// there are no names, so a bad one still gives status 1. A descriptor that is closed counts as
// success, but one that cannot be written is an error. In the closed pipe case the message and
// status 1 show that the write returned an error and SIGPIPE did not end the process. In
// "escapes", the source decodes to "/home/u=1" and the replacement to "/tmp:build".
INSTANTIATE_TEST_SUITE_P(
    Driver, Paths,
    testing::Values(
        Case{"no arguments", {}, {"", "", 0}},
        Case{"no arguments, refused map",
             {.map = "/x"},
             {"", "either too few or too many '='\n", 1}},
        Case{"bad escape",
             {.args = {"/a"}, .map = "/x=/a%"},
             {"", "invalid %-escape sequence\n", 1}},
        Case{"first bad element decides",
             {.args = {"/a"}, .map = "/x=/a:bad:=%z"},
             {"", "either too few or too many '='\n", 1}},
        Case{"unset map", {.args = {"/a//", "./b/"}}, {"/a//\n./b/\n", "", 0}},
        Case{"empty map",
             {.args = {"/a//", "./b/"}, .map = ""},
             {"/a//\n./b/\n", "", 0}},
        Case{"last pair wins",
             {.args = {"/a/b/c", "/a/c"}, .map = "/x=/a:/y=/a/b"},
             {"/y/c\n/x/c\n", "", 0}},
        Case{"last pair wins, reversed",
             {.args = {"/a/b/c"}, .map = "/y=/a/b:/x=/a"},
             {"/x/b/c\n", "", 0}},
        Case{"not at a component boundary",
             {.args = {"/ab"}, .map = "/x=/a"},
             {"/ab\n", "", 0}},
        Case{"- and -- are names",
             {.args = {"-", "--", "-/a"}, .map = "x=-"},
             {"x/\n--\nx/a\n", "", 0}},
        Case{"escapes",
             {.args = {"/home/u=1/f"}, .map = "/tmp%.build=/home/u%+1"},
             {"/tmp:build/f\n", "", 0}},
        Case{"bytes that are not text",
             {.args = {"\xff/\x80", "\xfe"}, .map = "\xfe=\xff"},
             {"\xfe/\x80\n\xfe\n", "", 0}},
        Case{"standard input is never read",
             {.args = {"/a"}, .in = Stdin::DIRECTORY},
             {"/a\n", "", 0}},
        Case{"standard output not open",
             {.args = {"/a"}, .out = Stdout::CLOSED},
             {"", "", 0}},
        Case{"standard output open for reading only",
             {.args = {"/a", "/b"}, .out = Stdout::READ_ONLY},
             {"", "failed to write to stdout: Bad file descriptor\n", 1}},
        Case{"full disk",
             {.args = {"/a", "/b"}, .out = Stdout::DEV_FULL},
             {"", "failed to write to stdout: No space left on device\n", 1}},
        Case{"closed pipe",
             {.args = {"/a"}, .out = Stdout::CLOSED_PIPE},
             {"", "failed to write to stdout: Broken pipe\n", 1}}),
    case_name<testing::TestParamInfo<Case>>);

} // namespace
