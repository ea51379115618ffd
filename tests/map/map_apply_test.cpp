// SPDX-License-Identifier: ISC
//
// dirwarp-map apply run as a process: its cases, the same bytes as both
// tools for random names and maps, answers before each wait for input, and
// faults of its streams.

#include "cases.hpp"
#include "coprocess.hpp"
#include "map_tool.hpp"
#include "random.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace {

const char *const tool = DIRWARP_MAP;

using namespace std::string_literals;

class Apply : public testing::TestWithParam<Case> {};

TEST_P(Apply, Run)
{
    EXPECT_EQ(run(tool, GetParam().how), GetParam().expected)
        << GetParam().what;
}

Call apply(std::vector<std::string> args, std::string map,
           std::string input = "")
{
    args.insert(args.begin(), "apply");
    return {.args = std::move(args),
            .map = std::move(map),
            .input = std::move(input)};
}

INSTANTIATE_TEST_SUITE_P(
    Names, Apply,
    testing::Values(
        Case{"arguments by the strings rule",
             apply({"/a/b/c", "/a/c", "//a/c", "/ab"}, "/x=/a:/y=/a/b"),
             {"/y/c\n/x/c\n//a/c\n/ab\n", "", 0}},
        Case{"arguments by the paths rule",
             apply({"--paths", "/a/b/c", "//a/./c/", "/a"}, "/x=/a:/y=/a/b"),
             {"/y/c\n/x/c\n/x/\n", "", 0}},
        Case{"names that look like options after --",
             apply({"--", "-0", "--paths"}, "/x=-0"),
             {"/x\n--paths\n", "", 0}},
        Case{"a lone dash is a name",
             apply({"-", "-0"}, "/x=/a"),
             {"-\n-0\n", "", 0}},
        Case{"NUL-terminated output for arguments",
             apply({"-0", "/a/b", "c"}, "/x=/a"),
             {"/x/b\0c\0"s, "", 0}},
        Case{"unset map", {.args = {"apply", "/a", ""}}, {"/a\n\n", "", 0}},
        Case{"refused map",
             apply({"/a"}, "/x=/a:/y"),
             {"", "invalid BUILD_PATH_PREFIX_MAP: element 2 \"/y\": no \"=\"\n",
              1}}),
    case_name<testing::TestParamInfo<Case>>);

INSTANTIATE_TEST_SUITE_P(
    Stream, Apply,
    testing::Values(
        Case{"lines",
             apply({}, "/x=/a:/y=/a/b", "/a/b/c\n/a/c\n\n/q\n"),
             {"/y/c\n/x/c\n\n/q\n", "", 0}},
        Case{"a last line without newline gets one",
             apply({}, "/x=/a", "/a/1\n/a/2"),
             {"/x/1\n/x/2\n", "", 0}},
        Case{"lines by the paths rule",
             apply({"--paths"}, "/x=/a", "/a//b/\n./a\n"),
             {"/x/b\n./a\n", "", 0}},
        Case{"NUL-terminated names hold newlines",
             apply({"-0"}, "/x=/a", "/a/b\nc\0/a\0\0"s),
             {"/x/b\nc\0/x\0\0"s, "", 0}},
        Case{"a last NUL-terminated name without its NUL gets one",
             apply({"-0", "--paths"}, "/x=/a", "/a/1\0/a/2"s),
             {"/x/1\0/x/2\0"s, "", 0}},
        // The tools never see a NUL inside a line; apply keeps every byte.
        Case{"a NUL inside a line is a byte of the name",
             apply({}, "/x=/a", "/a/b\0c\n"s),
             {"/x/b\0c\n"s, "", 0}},
        Case{"CR stays part of the name",
             apply({}, "/x=/a", "/a\r\n/a/b\r\n"),
             {"/a\r\n/x/b\r\n", "", 0}},
        Case{"no input", apply({}, "/x=/a"), {"", "", 0}},
        Case{"the empty source matches the empty name",
             apply({}, "/x=", "\n"),
             {"/x\n", "", 0}}),
    case_name<testing::TestParamInfo<Case>>);

Call with(Call how, Stdin in, Stdout out)
{
    how.in = in;
    how.out = out;
    return how;
}

INSTANTIATE_TEST_SUITE_P(
    Streams, Apply,
    testing::Values(
        Case{"unreadable standard input",
             with(apply({}, "/x=/a"), Stdin::DIRECTORY, Stdout::CAPTURE),
             {"", "failed to read from stdin: Is a directory\n", 1}},
        Case{"full disk",
             with(apply({}, "/x=/a", "/a/b\n"), Stdin::DATA, Stdout::DEV_FULL),
             {"", "failed to write to stdout: No space left on device\n", 1}},
        Case{"closed pipe",
             with(apply({"/a"}, "/x=/a"), Stdin::DATA, Stdout::CLOSED_PIPE),
             {"", "failed to write to stdout: Broken pipe\n", 1}},
        Case{"standard output open for reading only",
             with(apply({}, "/x=/a", "/a\n"), Stdin::DATA, Stdout::READ_ONLY),
             {"", "failed to write to stdout: Bad file descriptor\n", 1}}),
    case_name<testing::TestParamInfo<Case>>);

TEST(NewVerbsUsage, UnknownOptionsAndMissingPathsPrintTheUsage)
{
    const std::pair<std::vector<std::string>, std::string> rows[] = {
        {{"apply", "-x"}, "unknown option '-x' for apply"},
        {{"apply", "--paths", "--path", "/a"},
         "unknown option '--path' for apply"},
        {{"scan"}, "scan needs at least one PATH"},
        {{"scan", "-r"}, "scan needs at least one PATH"},
        {{"scan", "-x", "f"}, "unknown option '-x' for scan"},
        {{"rewrite", "-x"}, "unknown option '-x' for rewrite"},
        {{"rewrite", "-r"}, "rewrite -r needs at least one FILE"}};
    for (const auto &[args, message] : rows)
        EXPECT_EQ(run(tool, {.args = args, .map = "/x=/a"}),
                  (Outcome{"", usage_error(message), 2}))
            << message;
}

// Faults on standard input and output: the same output after faults that
// are tried again, and the names before a failure whole, then one message.
struct Fault {
    const char *faults;
    const char *error; // empty when the run must complete
};

class ApplyFaults : public testing::TestWithParam<Fault> {};

TEST_P(ApplyFaults, OutputCompleteOrWholeNamesAndOneMessage)
{
    std::string names;
    for (int i = 0; i < 20000; ++i)
        names += "/a/" + std::to_string(i) + "\n";
    Call how = apply({}, "/x=/a", names);
    const Outcome full = run(tool, how);
    ASSERT_EQ(full.status, 0);
    how.env = {"LD_PRELOAD=" FAIL_IO_LIBRARY,
               "DIRWARP_FAIL_IO="s + GetParam().faults,
               "ASAN_OPTIONS=verify_asan_link_order=0"};
    const Outcome got = run(tool, how);
    if (*GetParam().error == '\0') {
        EXPECT_EQ(got, full);
        return;
    }
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err, GetParam().error);
    EXPECT_TRUE(got.out.empty() || got.out.back() == '\n');
    std::string whole = got.out;
    // After a read error the last name may be one cut short by it.
    if (std::string_view(GetParam().faults).starts_with("read") &&
        !whole.empty())
        whole.erase(whole.rfind('\n', whole.size() - 2) + 1);
    EXPECT_EQ(full.out.compare(0, whole.size(), whole), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ApplyFaults,
    testing::Values(
        Fault{"read:1:EINTR", ""}, Fault{"read:every:EAGAIN", ""},
        Fault{"read:every:short", ""}, Fault{"write:1:EINTR", ""},
        Fault{"write:every:EAGAIN", ""}, Fault{"write:every:short", ""},
        Fault{"read:2:EIO", "failed to read from stdin: Input/output error\n"},
        Fault{"write:2:EIO", "failed to write to stdout: Input/output error\n"},
        Fault{"read:1:EAGAIN,poll:1:EINVAL",
              "failed to read from stdin: Invalid argument\n"}),
    [](const testing::TestParamInfo<Fault> &info) {
        std::string name;
        for (const char *p = info.param.faults; *p != '\0'; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p)) != 0)
                name += *p;
        return name;
    });

// Random names and maps: apply gives the bytes of dirwarp-strings (in both
// of its modes) and of dirwarp-paths.
Random rng(4242);

uint64_t below(uint64_t n)
{
    return rng.below(n);
}

// Pieces that the two rules treat differently: runs of "/", "." and "..",
// trailing slashes, bytes that are not text.
std::string random_name()
{
    static const char *const pieces[] = {"/",  "//", "a",    "b", ".",
                                         "..", "ab", "\xe9", "-", ""};
    std::string name;
    const uint64_t n = below(6);
    for (uint64_t i = 0; i < n; ++i)
        name += pieces[below(std::size(pieces))];
    // dirwarp-strings takes a first argument beginning with "-" for its
    // stdin mode.
    return name.starts_with('-') ? "a" + name : name;
}

// A side without ":", "=" or "%", so it needs no escape.
std::string random_map()
{
    std::string map;
    const uint64_t n = below(4);
    for (uint64_t i = 0; i < n; ++i) {
        if (i > 0)
            map += ':';
        map += random_name() + "=" + random_name();
    }
    return map;
}

TEST(ApplyDifferential, RandomlyTheToolsBytes)
{
    for (int round = 0; round < 150; ++round) {
        const std::string map = random_map();
        std::vector<std::string> names;
        std::string lines;
        for (uint64_t i = 0, n = 1 + below(8); i < n; ++i) {
            names.push_back(random_name());
            lines += names.back() + "\n";
        }
        const Outcome strings =
            run(DIRWARP_STRINGS, {.args = names, .map = map});
        const Outcome strings_stdin =
            run(DIRWARP_STRINGS, {.args = {"-"}, .input = map + "\n" + lines});
        const Outcome paths = run(DIRWARP_PATHS, {.args = names, .map = map});
        ASSERT_EQ(strings, strings_stdin) << map;
        std::vector<std::string> args = names;
        args.insert(args.begin(), "--");
        EXPECT_EQ(run(tool, apply(args, map)), strings) << map;
        EXPECT_EQ(run(tool, apply({}, map, lines)), strings) << map;
        args.insert(args.begin(), "--paths");
        EXPECT_EQ(run(tool, apply(args, map)), paths) << map;
        EXPECT_EQ(run(tool, apply({"--paths"}, map, lines)), paths) << map;
    }
}

// apply as a coprocess: each answer arrives while it waits for the next
// name.
class ApplyCoprocess : public CoprocessTest {
  protected:
    void start_with(const char *option)
    {
        start({tool, "apply", option}, {"BUILD_PATH_PREFIX_MAP=/x=/a"});
    }
};

TEST_F(ApplyCoprocess, AnswersEachLineBeforeTheNextArrives)
{
    start_with("--");
    send("/a/1\n");
    EXPECT_EQ(answer('\n'), "/x/1\n");
    send("/b\n/a\n");
    EXPECT_EQ(answer('\n'), "/b\n");
    EXPECT_EQ(answer('\n'), "/x\n");
    send("/a/2");
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(answer('\n'), "/x/2\n");
}

TEST_F(ApplyCoprocess, AnswersEachNulTerminatedNameBeforeTheNextArrives)
{
    start_with("-0");
    send("/a/1\n\0"s);
    EXPECT_EQ(answer('\0'), "/x/1\n\0"s);
    send("/a\0"s);
    EXPECT_EQ(answer('\0'), "/x\0"s);
    EXPECT_EQ(finish(), 0);
}

} // namespace
