// SPDX-License-Identifier: ISC
//
// dirwarp-map apply run as a process: its cases, the same bytes as both
// tools for random names and maps, answers before each wait for input,
// faults of its streams, and records longer than its buffers, which it
// copies through rather than holds, from files and pipes.

#include "cases.hpp"
#include "coprocess.hpp"
#include "map_tool.hpp"
#include "random.hpp"

#include <dirwarp/map.hpp>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

const char *const tool = DIRWARP_MAP;

using namespace std::string_literals;

Call apply(std::vector<std::string> args, std::string map,
           std::string input = "")
{
    args.insert(args.begin(), "apply");
    return {.args = std::move(args),
            .map = std::move(map),
            .input = std::move(input)};
}

INSTANTIATE_TEST_SUITE_P(
    ApplyNames, MapTool,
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
    ApplyStream, MapTool,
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

// how with SIGPIPE ignored, so that a closed pipe is a failed write.
Call quiet_pipe(Call how)
{
    how.ignore_sigpipe = true;
    return how;
}

INSTANTIATE_TEST_SUITE_P(
    ApplyStreams, MapTool,
    testing::Values(
        Case{"unreadable standard input",
             with(apply({}, "/x=/a"), Stdin::DIRECTORY, Stdout::CAPTURE),
             {"", "failed to read from stdin: Is a directory\n", 1}},
        Case{"full disk",
             with(apply({}, "/x=/a", "/a/b\n"), Stdin::DATA, Stdout::DEV_FULL),
             {"", "failed to write to stdout: No space left on device\n", 1}},
        // A reader that has gone ends the run without a word
        // (map_pipeline_test.cpp).
        Case{"closed pipe",
             quiet_pipe(with(apply({"/a"}, "/x=/a"), Stdin::DATA,
                             Stdout::CLOSED_PIPE)),
             {"", "", 1}},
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
        // What a terminal acts on is echoed quoted by every verb.
        {{"apply", "-\x1b]0;t\x07"},
         "unknown option \"-\\033]0;t\\007\" for apply"},
        {{"rewrite", "--\x9b"
                     "2J\xff"},
         "unknown option \"--\\2332J\xff\" for rewrite"},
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
    // Names for a few blocks of output, which goes in blocks of 512 KiB.
    std::string names;
    for (int i = 0; i < 80000; ++i)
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

// Plain names whose rewriting by the paths rule is not the replacement put
// in front of the rest: an empty replacement or one ending in "/", a name
// that is all of its source prefix, the source prefixes "/" and "", and
// both next to a later element.  From standard input, as dirwarp-paths
// rewrites them as arguments.
TEST(ApplyDifferential, PlainNamesJoinedByThePathsRule)
{
    struct Case {
        const char *map;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"=/a", {"/a/b", "/a", "/ab", "a/b"}},
        {"/x/=/a:y/=b/c", {"/a/b", "/a", "b/c", "b/c/d", "b/cd"}},
        {"/x=/", {"/a/b", "/..", "a/b", "/x"}},
        {"/x=", {"/a/b", "a/b", "..", "a"}},
        {"/x=:/y=/a", {"/a/b", "/b", "a/b"}},
        {"/y=/a:/x=", {"/a/b", "/b", "a/b"}},
        {"/x=/a/./b:z=a/../b", {"/a/b/c", "/a/b", "a/../b/c", "a/b"}},
    };
    for (const Case &c : cases) {
        std::string lines;
        for (const std::string &name : c.names)
            lines += name + "\n";
        const Outcome paths =
            run(DIRWARP_PATHS, {.args = c.names, .map = c.map});
        EXPECT_EQ(run(tool, apply({"--paths"}, c.map, lines)), paths) << c.map;
    }
}

// Records longer than apply holds, ended by separator, rewritten by rule
// as the library rewrites each whole record: from a file, and from a pipe
// that dd fills a page or 64 KiB at a time.
struct LongRecords {
    const char *name;
    dirwarp::rule rule;
    char separator;
    size_t more; // elements beyond the first ones, so that a large map
                 // is matched by its index
};

class ApplyLongRecords : public testing::TestWithParam<LongRecords> {};

TEST_P(ApplyLongRecords, AsTheLibraryRewritesThemWhole)
{
    const LongRecords &p = GetParam();
    const std::string big(300000, 'z');
    const std::string long_piece(70000, 'l');
    std::string map = "/x=/a:/y=/a/b:/z/=/a//./b/c/:/k=/l/" + long_piece +
                      ":/d=/a/b/..:/e=./r";
    for (size_t i = 0; i < p.more; ++i)
        map += ":/m" + std::to_string(i) + "=/m/" + std::to_string(i);
    std::string dots;
    for (int i = 0; i < 70000; ++i)
        dots += "./";
    const std::string many = [] {
        std::string m;
        for (int i = 0; i < 70000; ++i)
            m += "q/";
        return m;
    }();
    const std::vector<std::string> records = {
        "/a/b/" + big,
        "/a/b" + big,
        "/a/b/c/" + big + "/./",
        "/a/b/c/" + big + "//././/.",
        "/a/b/c/" + big + "/..",
        "/a/b/c/" + big + "/.x",
        "/a/b/c/" + big + "/...",
        "/a/b/c/" + big + "/./" + big,
        "/a//./b/" + big,
        "/a/b/../" + big,
        "./r/" + big + "/",
        "/a/" + many,
        "/a/" + dots + "b/c",
        "/a/b/" + big + std::string(200000, '/'),
        "/l/" + long_piece + "/" + big,
        "/l/" + long_piece + big,
        "/a/b/" + big + "\r",
        "/a/b/" + big + std::string(1, p.separator == '\n' ? '\0' : '\n') + big,
        "/m/7/" + big,
        "/a/b/c",
        big,
    };
    const auto decoded = dirwarp::map::decode(map);
    ASSERT_TRUE(decoded.has_value());
    std::string input;
    std::string want;
    for (const std::string &r : records) {
        input += r + p.separator;
        decoded->apply(p.rule, r).append_to(want);
        want += p.separator;
    }
    std::vector<std::string> args = {"apply"};
    if (p.rule == dirwarp::rule::paths)
        args.emplace_back("--paths");
    if (p.separator == '\0')
        args.emplace_back("-0");
    const auto piped = [&](const std::string &in, size_t chunk) {
        std::vector<std::string> sh = {
            "-c", "bs=$1; shift; dd bs=\"$bs\" status=none | \"$@\"", "sh",
            std::to_string(chunk), tool};
        sh.insert(sh.end(), args.begin(), args.end());
        return run("/bin/sh", {.args = sh, .map = map, .input = in});
    };
    const Outcome expected{want, "", 0};
    const auto check = [&](const Outcome &got, const char *how) {
        EXPECT_TRUE(got == expected)
            << how << ": " << got.err << got.out.size() << " bytes, "
            << want.size() << " expected";
    };
    check(run(tool, {.args = args, .map = map, .input = input}), "a file");
    check(piped(input, 4096), "4 KiB pieces");
    input.pop_back();
    check(run(tool, {.args = args, .map = map, .input = input}),
          "a file, no last separator");
    check(piped(input, 65536), "64 KiB pieces, no last separator");
}

INSTANTIATE_TEST_SUITE_P(
    Records, ApplyLongRecords,
    testing::Values(LongRecords{"Strings", dirwarp::rule::strings, '\n', 0},
                    LongRecords{"StringsNul", dirwarp::rule::strings, '\0', 0},
                    LongRecords{"StringsIndex", dirwarp::rule::strings, '\n',
                                30},
                    LongRecords{"Paths", dirwarp::rule::paths, '\n', 0},
                    LongRecords{"PathsNul", dirwarp::rule::paths, '\0', 30}),
    [](const auto &info) { return std::string(info.param.name); });

// The end of a long name by the paths rule read a byte at a time, so that
// every read ends somewhere in the "/" and "." pieces held back.
TEST(ApplyLongRecordsByteByByte, PathsAsTheLibrary)
{
    const std::string map = "/x=/a:/y/=/a/b";
    const std::string big(66000, 'z');
    const std::vector<std::string> records = {"/a/b/c/" + big + "/./",
                                              "/a/b/" + big + "//.x/../.",
                                              "/a/" + big + "/././/", "/a/b"};
    const auto decoded = dirwarp::map::decode(map);
    ASSERT_TRUE(decoded.has_value());
    std::string input;
    std::string want;
    for (const std::string &r : records) {
        input += r + "\n";
        decoded->paths(r).append_to(want);
        want += "\n";
    }
    input.pop_back();
    EXPECT_TRUE(
        run("/bin/sh",
            {.args = {"-c", "dd bs=1 status=none | \"$0\" apply --paths", tool},
             .map = map,
             .input = input}) == (Outcome{want, "", 0}));
}

// Many names a map, maps large enough for the index, and names longer than
// the 64 bytes looked at at once: apply's stream gives, by either rule,
// what the library gives for each name alone.
TEST(ApplyDifferential, ManyNamesAsTheLibrary)
{
    for (int round = 0; round < 40; ++round) {
        std::string map = random_map();
        for (uint64_t i = 0, n = round % 2 == 0 ? 0 : below(40); i < n; ++i)
            map +=
                (map.empty() ? "" : ":") + random_name() + "=" + random_name();
        const auto decoded = dirwarp::map::decode(map);
        ASSERT_TRUE(decoded.has_value()) << map;
        std::string input;
        std::string strings;
        std::string paths;
        for (int i = 0; i < 300; ++i) {
            std::string name = random_name();
            for (uint64_t more = below(4) == 0 ? below(30) : 0; more > 0;
                 --more)
                name += random_name();
            input += name + '\0';
            decoded->strings(name).append_to(strings);
            decoded->paths(name).append_to(paths);
            strings += '\0';
            paths += '\0';
        }
        EXPECT_EQ(run(tool, apply({"-0"}, map, input)),
                  (Outcome{strings, "", 0}))
            << map;
        EXPECT_EQ(run(tool, apply({"--paths", "-0"}, map, input)),
                  (Outcome{paths, "", 0}))
            << map;
    }
}

// A stream of some megabytes, whose blocks apply writes by a thread beside
// the work where there are processors for it, of a small map and of one
// large enough for the index: by either rule, with either separator, it
// gives what the library gives for each record alone, and what it gives on
// one processor; records longer than a block among the others, the last one
// without its separator.
TEST(ApplyDifferential, ALongStreamAsTheLibrary)
{
    std::string large = "/x=/a:/y=/a/b:/z/=/a//./b/c/:/e=./r";
    for (int i = 0; i < 30; ++i)
        large += ":/r" + std::to_string(i) + "=/a/d" + std::to_string(i);
    for (const std::string &map :
         {std::string("/x=/a:/y=/a/b:/z/=/a//./b/c/:/e=./r"), large}) {
        const auto decoded = dirwarp::map::decode(map);
        ASSERT_TRUE(decoded.has_value());
        const std::vector<std::string> heads = {
            "/a/",      "/a/b/",  "/a//./b/c/", "./r/",    "/q/",
            "/a/b/../", "/a/d7/", "/a/d12",     "/a/d29/."};
        std::vector<std::string> records;
        size_t bytes = 0;
        while (bytes < (size_t{3} << 20)) {
            std::string r = heads[below(heads.size())] + random_name();
            if (below(500) == 0)
                r += std::string(200000, 'z') + "/./";
            bytes += r.size() + 1;
            records.push_back(std::move(r));
        }
        for (const dirwarp::rule rule :
             {dirwarp::rule::strings, dirwarp::rule::paths})
            for (const char separator : {'\n', '\0'}) {
                std::string input;
                std::string want;
                for (const std::string &r : records) {
                    input += r + separator;
                    decoded->apply(rule, r).append_to(want);
                    want += separator;
                }
                input.pop_back();
                std::vector<std::string> args = {"apply"};
                if (rule == dirwarp::rule::paths)
                    args.emplace_back("--paths");
                if (separator == '\0')
                    args.emplace_back("-0");
                const Outcome whole =
                    run(tool, {.args = args, .map = map, .input = input});
                EXPECT_TRUE(whole == (Outcome{want, "", 0}))
                    << args.size() << " arguments: " << whole.err
                    << whole.out.size() << " bytes, " << want.size()
                    << " expected";
                args.insert(args.begin(), {"-c", one_cpu(), tool});
                EXPECT_TRUE(run("/usr/bin/taskset",
                                {.args = args, .map = map, .input = input}) ==
                            whole);
            }
    }
}

// apply as a coprocess: each answer arrives while it waits for the next
// name, and a last name without its separator is answered at the end.
struct Conversation {
    const char *name;
    const char *option;
    char end; // the separator of the names and answers
    // Each piece sent, with the answers it has before more is sent.
    std::vector<std::pair<std::string, std::vector<std::string>>> exchanges;
    std::vector<std::string> at_end; // the answers once the input is closed
};

class ApplyCoprocess : public CoprocessTest,
                       public testing::WithParamInterface<Conversation> {};

TEST_P(ApplyCoprocess, AnswersEachNameBeforeTheNextArrives)
{
    const Conversation &c = GetParam();
    start({tool, "apply", c.option}, {"BUILD_PATH_PREFIX_MAP=/x=/a"});
    for (const auto &[sent, answers] : c.exchanges) {
        send(sent);
        for (const std::string &expected : answers)
            EXPECT_EQ(answer(c.end), expected) << "after " << sent;
    }
    EXPECT_EQ(finish(), 0);
    for (const std::string &expected : c.at_end)
        EXPECT_EQ(answer(c.end), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ApplyCoprocess,
    testing::Values(Conversation{"Lines",
                                 "--",
                                 '\n',
                                 {{"/a/1\n", {"/x/1\n"}},
                                  {"/b\n/a\n", {"/b\n", "/x\n"}},
                                  {"/a/2", {}}},
                                 {"/x/2\n"}},
                    Conversation{"Paths",
                                 "--paths",
                                 '\n',
                                 {{"/a/1\n", {"/x/1\n"}},
                                  {"/a//./2/\n/b\n", {"/x/2\n", "/b\n"}},
                                  {"/a", {}}},
                                 {"/x/\n"}},
                    Conversation{
                        "NulTerminated",
                        "-0",
                        '\0',
                        {{"/a/1\n\0"s, {"/x/1\n\0"s}}, {"/a\0"s, {"/x\0"s}}},
                        {}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
