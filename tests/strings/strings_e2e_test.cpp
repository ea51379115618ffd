// SPDX-License-Identifier: ISC
//
// dirwarp-strings run as a process: stdout, stderr and status byte for byte.

#include "cases.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace {

// Runs the tool as a fresh process for each case and compares its whole outcome with the expected
// one. Three tables of Case rows feed one parameterized test, which hands the row's Call to run()
// and checks the Outcome that comes back. The tests after the tables build inputs too long to
// write out, some of them under a lowered stack or address space limit.
const char *const tool = DIRWARP_STRINGS;

// Expected from both modes: '/x' has no '=', so it is refused alike from the variable and from the
// first input line. glibc prints a null pointer as (nil).
const std::string refused_x =
    "invalid value for prefix-map: '/x'; rewinding to: (nil)\n"
    "parse_prefix_map failed\n";

class Strings : public testing::TestWithParam<Case> {};

TEST_P(Strings, Run)
{
    EXPECT_EQ(run(tool, GetParam().how), GetParam().expected)
        << GetParam().what;
}

using namespace std::string_literals;

// Entries are NEW=OLD. With /x=/a:/y=/a/b the name /a/b/c fits both and takes the right one,
// giving /y/c, while /a/c fits only the left one and gives /x/c. /x=/a leaves /ab alone, because a
// prefix has to end where a path component does. In the escapes row %. stands for ':' and %+ for
// '='. GoogleTest wants distinct names, so the texts in a table must still differ once case_name
// has dropped their punctuation.
INSTANTIATE_TEST_SUITE_P(
    ArgumentMode, Strings,
    testing::Values(
        Case{"no arguments, no map", {}, {"", "", 0}},
        Case{"no arguments, refused map", {.map = "/x"}, {"", refused_x, 1}},
        Case{"empty map",
             {.args = {"/a/b", "c"}, .map = ""},
             {"/a/b\nc\n", "", 0}},
        Case{"unset map", {.args = {"/a/b", ""}}, {"/a/b\n\n", "", 0}},
        Case{"one entry",
             {.args = {"/a/b", "c", "/ab", "/a"}, .map = "/x=/a"},
             {"/x/b\nc\n/ab\n/x\n", "", 0}},
        Case{"rightmost element wins",
             {.args = {"/a/b/c", "/a/c"}, .map = "/x=/a:/y=/a/b"},
             {"/y/c\n/x/c\n", "", 0}},
        Case{"escapes",
             {.args = {"/home/u=1/f"}, .map = "/tmp%.build=/home/u%+1"},
             {"/tmp:build/f\n", "", 0}},
        Case{"a refused map prints nothing else",
             {.args = {"/a/b"}, .map = "/x=/a:bad:/y=/b"},
             {"",
              "invalid value for prefix-map: '/x=/a:bad:/y=/b'; rewinding to: "
              "(nil)\n"
              "parse_prefix_map failed\n",
              1}},
        Case{"an empty first argument is a name",
             {.args = {"", "/a"}, .map = "/x=/a"},
             {"\n/x\n", "", 0}},
        Case{"bytes that are not text",
             {.args = {"\xff/\x80"}, .map = "\xfe=\xff"},
             {"\xfe/\x80\n", "", 0}}),
    case_name<testing::TestParamInfo<Case>>);

// The first input line is the map and prints nothing; the lines after it are names. Rows with a
// NUL need the s suffix, or the literal would be cut at the NUL and the bytes after it would not
// reach the tool. An empty name becomes /s under /s=/ but stays empty under /r=/a.
INSTANTIATE_TEST_SUITE_P(
    StdinMode, Strings,
    testing::Values(
        Case{"map line only", {.args = {"-"}, .input = "/x=/a\n"}, {"", "", 0}},
        Case{"names",
             {.args = {"-"}, .input = "/x=/a\n/a/b\n/q\n"},
             {"/x/b\n/q\n", "", 0}},
        Case{"the variable and further arguments are ignored",
             {.args = {"--", "/a/zzz"},
              .map = "/v=/a",
              .input = "/x=/a\n/a/b\n"},
             {"/x/b\n", "", 0}},
        Case{"-v selects stdin mode",
             {.args = {"-v"}, .input = "/x=/a\n/a\n"},
             {"/x\n", "", 0}},
        Case{"-/a selects stdin mode",
             {.args = {"-/a"}, .input = "\n/a\n"},
             {"/a\n", "", 0}},
        Case{"empty name, prefix of slashes",
             {.args = {"-"}, .input = "/r=//:/s=/\n\n"},
             {"/s\n", "", 0}},
        Case{"empty name, no such prefix",
             {.args = {"-"}, .input = "/r=/a\n\n"},
             {"\n", "", 0}},
        Case{"a name is used up to a NUL",
             {.args = {"-"}, .input = "/x=/a\n/a/b\0tail\n/c\n"s},
             {"/x/b\n/c\n", "", 0}},
        Case{"a map line is used up to a NUL",
             {.args = {"-"}, .input = "/x=/a\0bad\n/a/b\n"s},
             {"/x/b\n", "", 0}},
        Case{"refused map line",
             {.args = {"-"}, .input = "/x\n/a\n"},
             {"", refused_x, 1}},
        Case{"empty input", {.args = {"-"}}, {"", "", 0}},
        Case{"last name without newline",
             {.args = {"-"}, .input = "/x=/a\n/a/b\n/q"},
             {"/x/b\n/q\n", "", 0}},
        Case{"map line without newline",
             {.args = {"-"}, .input = "/x=/a"},
             {"", "", 0}},
        Case{"refused map line without newline",
             {.args = {"-"}, .input = "/x"},
             {"", refused_x, 1}},
        Case{"CR is a byte of the name",
             {.args = {"-"}, .input = "/x=/a\n/a/b\r\n"},
             {"/x/b\r\n", "", 0}}),
    case_name<testing::TestParamInfo<Case>>);

// A failed write ends in one message and status 1, except under the default SIGPIPE: there the
// signal kills the tool before it can report, and run() gives 128 + 13 = 141. The last row has no
// names, so nothing is written and the full disk goes unnoticed.
INSTANTIATE_TEST_SUITE_P(
    Failures, Strings,
    testing::Values(
        Case{"standard input is a directory",
             {.args = {"-"}, .in = Stdin::DIRECTORY},
             {"", "failed to read from stdin: Is a directory\n", 1}},
        Case{"full disk, argument mode",
             {.args = {"/a"}, .out = Stdout::DEV_FULL},
             {"", "failed to write to stdout: No space left on device\n", 1}},
        Case{"full disk, stdin mode",
             {.args = {"-"}, .input = "/x=/a\n/a/b\n", .out = Stdout::DEV_FULL},
             {"", "failed to write to stdout: No space left on device\n", 1}},
        Case{"standard output not open",
             {.args = {"/a"}, .out = Stdout::CLOSED},
             {"", "failed to write to stdout: Bad file descriptor\n", 1}},
        Case{
            "standard output open for reading only",
            {.args = {"-"}, .input = "/x=/a\n/a/b\n", .out = Stdout::READ_ONLY},
            {"", "failed to write to stdout: Bad file descriptor\n", 1}},
        Case{"closed pipe, SIGPIPE by default",
             {.args = {"/a"}, .out = Stdout::CLOSED_PIPE},
             {"", "", 128 + SIGPIPE}},
        Case{"closed pipe, SIGPIPE ignored",
             {.args = {"/a"},
              .out = Stdout::CLOSED_PIPE,
              .ignore_sigpipe = true},
             {"", "failed to write to stdout: Broken pipe\n", 1}},
        Case{"nothing to write to a full disk",
             {.out = Stdout::DEV_FULL},
             {"", "", 0}}),
    case_name<testing::TestParamInfo<Case>>);

TEST(StringsLongLines, TwoMegabyteMapLineUnderASmallStack)
{
    if (sanitized)
        GTEST_SKIP() << "a sanitizer needs more stack";
    // 2097152 bytes against a stack of 262144: the tool passes only if it keeps the line off the
    // stack. As the new prefix for /c, this text also makes the output line that long.
    const std::string big(2 << 20, 'b');
    Call how{.args = {"-"},
             .input = big + "=/c:/x=/a\n/a/1\n/c\n",
             .stack_limit = 256 << 10};
    // The parentheses around Outcome keep the commas in its braces from splitting the macro's
    // arguments.
    EXPECT_EQ(run(tool, how), (Outcome{"/x/1\n" + big + "\n", "", 0}));
}

TEST(StringsLongLines, LongArgumentUnderASmallStack)
{
    if (sanitized)
        GTEST_SKIP() << "a sanitizer needs more stack";
    // The kernel itself allows arguments of up to a quarter of the stack.
    const std::string tail(60 << 10, 't');
    // The argument's 61443 bytes stay below 65536, a quarter of the 256 KiB stack. With a tail too
    // long for that, execve would fail and the run would end in status 127.
    Call how{.args = {"/a/" + tail}, .map = "/x=/a", .stack_limit = 256 << 10};
    EXPECT_EQ(run(tool, how), (Outcome{"/x/" + tail + "\n", "", 0}));
}

// Lines that straddle the reader's blocks come out whole and in order.
TEST(StringsLongLines, ManyNamesOfGrowingLength)
{
    std::string input = "/x=/a\n", expected;
    // Lengths run 0, 7, 14 up to 2996, 429 in all with two lines each, so line ends fall at many
    // different offsets.
    for (size_t len = 0; len < 3000; len += 7) {
        // The fill letter changes with the length, 'a' for 0 and 'h' for 7, so that neighbouring
        // lines mixed up would show.
        const std::string rest(len, static_cast<char>('a' + len % 26));
        input += "/a/" + rest + "\n" + rest + "\n";
        expected += "/x/" + rest + "\n" + rest + "\n";
    }
    EXPECT_EQ(run(tool, {.args = {"-"}, .input = input}),
              (Outcome{expected, "", 0}));
}

} // namespace

namespace {

// A line longer than the storage that can be had ends the run with one
// message; the names before it are written.
// The map line is held whole, so one larger than the address space allows
// fails for want of storage; a name line as long is copied through.
TEST(StringsNoMemory, MapLineLongerThanTheAddressSpaceAllows)
{
    if (sanitized)
        GTEST_SKIP() << "a sanitizer reserves a large address space";
    // The line is over 67108864 bytes and the limit 50331648, so it cannot be held whole, however
    // little else the tool uses.
    const Call how{.args = {"-"},
                   .input = "/x=/" + std::string(64 << 20, 'n') + "\n/a/b\n",
                   .memory_limit = 48 << 20};
    EXPECT_EQ(
        run(tool, how),
        (Outcome{"", "failed to allocate memory: Cannot allocate memory\n",
                 1}));
}

TEST(StringsNoMemory, NameLineLongerThanTheAddressSpaceAllows)
{
    if (sanitized)
        GTEST_SKIP() << "a sanitizer reserves a large address space";
    const std::string name = "/a/" + std::string(64 << 20, 'n');
    const Call how{.args = {"-"},
                   .input = "/x=/a\n/a/b\n" + name + "\n/a/c\n",
                   .memory_limit = 48 << 20};
    // substr(2) drops /a and keeps the slash after it, so a name /a/nnn is expected as /x/nnn.
    EXPECT_EQ(run(tool, how),
              (Outcome{"/x/b\n/x" + name.substr(2) + "\n/x/c\n", "", 0}));
}

} // namespace
