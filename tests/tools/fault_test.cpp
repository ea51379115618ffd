// SPDX-License-Identifier: ISC
//
// Faults from outside, end to end: storage that runs out at every possible
// allocation, very long lines, and arguments and variables near the limits
// of the system.

#include "run.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string no_memory =
    "failed to allocate memory: Cannot allocate memory\n";

struct Scenario {
    const char *name;
    const char *tool;
    Call how;
    int failure_status = 1; // 2 where 1 means something else
    // The verb runs in dirwarp-map-audit.so, which the run loads first.
    bool loads_module = false;
};

// How glibc's loader ends a process when storage runs out at the few
// points of dlopen() that cannot hand the failure back.
const Outcome ended_by_loader{"", "out of memory\n", 127};

// Of the allocations dlopen() makes for the module and its libraries,
// more than this many ending the process would be something else.
constexpr int loader_ends_at_most = 8;

class RunsOutOfStorage : public testing::TestWithParam<Scenario> {};

// Whatever allocation fails, the run either completes as usual or stops
// with its failure status and the one message for it, having written a leading
// part of its lines.  It never crashes, never reports success for a partial
// run, and never reports a valid map that it could not store as refused.
TEST_P(RunsOutOfStorage, AtEveryAllocation)
{
    if (sanitized)
        GTEST_SKIP() << "the preloaded allocator would replace the "
                        "sanitizer's";
    const Scenario &s = GetParam();
    const Outcome expected = run(s.tool, s.how);
    ASSERT_EQ(expected.status, 0) << expected;

    Call how = s.how;
    how.env.push_back("LD_PRELOAD=" FAIL_ALLOC_LIBRARY);
    how.env.emplace_back();
    bool completed = false;
    int loader_ends = 0;
    for (int n = 0; n < 500 && !completed; ++n) {
        how.env.back() = "DIRWARP_FAIL_ALLOC=" + std::to_string(n);
        const Outcome got = run(s.tool, how);
        if (got == expected) {
            completed = true;
            break;
        }
        if (s.loads_module && got == ended_by_loader) {
            ++loader_ends;
            continue;
        }
        EXPECT_EQ(got.status, s.failure_status)
            << "allocation " << n << ": " << got;
        EXPECT_EQ(got.err, no_memory) << "allocation " << n << ": " << got;
        EXPECT_EQ(expected.out.compare(0, got.out.size(), got.out), 0)
            << "allocation " << n << ": " << got;
        EXPECT_TRUE(got.out.empty() || got.out.back() == '\n')
            << "allocation " << n << ": " << got;
    }
    EXPECT_TRUE(completed) << "never completed";
    EXPECT_LE(loader_ends, loader_ends_at_most);
}

const std::string many_names = [] {
    std::string input = "/x=/a:/y=/a/b\n";
    for (int i = 0; i < 3000; ++i)
        input +=
            "/a/b/" + std::string(static_cast<size_t>(i % 700), 'n') + "\n/q\n";
    return input;
}();

INSTANTIATE_TEST_SUITE_P(
    Tools, RunsOutOfStorage,
    testing::Values(
        Scenario{"StringsArguments",
                 DIRWARP_STRINGS,
                 {.args = {"/a/b", "/a/b/c", "/q"}, .map = "/x=/a:/y=/a/b"}},
        Scenario{"StringsStdin",
                 DIRWARP_STRINGS,
                 {.args = {"-"}, .input = many_names}},
        Scenario{"MapExplain",
                 DIRWARP_MAP,
                 {.args = {"explain", "/a/b", "/a/b/c", "/q"},
                  .map = "/x=/a:/y=/a/b"}},
        Scenario{"MapAdd",
                 DIRWARP_MAP,
                 {.args = {"add", "/n", "/o:p"}, .map = "/x=/a:/y=/a/b"}},
        Scenario{
            "MapCheck",
            DIRWARP_MAP,
            {.args = {"check", "-"}, .input = "/x=/a:/y=/a/b:/z=/a/b/c\n"}},
        Scenario{"MapUnmap",
                 DIRWARP_MAP,
                 {.args = {"unmap", "/y/c", "/x/b", "/q"},
                  .map = "/x=/a:/y=/a/b:/x/b=/d"}},
        Scenario{"MapGdb",
                 DIRWARP_MAP,
                 {.args = {"gdb"}, .map = "/x=/a:/y=/a/b:/x/b=/d:/z=/a/b/c"}},
        Scenario{"MapApply",
                 DIRWARP_MAP,
                 {.args = {"apply", "--paths"},
                  .map = "/x=/a:/y=/a/b",
                  .input = "/a/b//c\n/a/c\n/q\n"}},
        // Nothing found: status 0, and 1 would say something was.
        Scenario{"MapScan",
                 DIRWARP_MAP,
                 {.args = {"scan", "-r", DIRWARP_CASES_DIR},
                  .map = "/x=/no/such/prefix:/y=/nor/this"},
                 2,
                 true},
        Scenario{"MapRewrite",
                 DIRWARP_MAP,
                 {.args = {"rewrite"},
                  .map = "/x=/a:/y=/a/b",
                  .input = "see /a/b/c and /a/d\n"},
                 2},
        Scenario{"Paths",
                 DIRWARP_PATHS,
                 {.args = {"/a/b", "/a/b/c", "/q", std::string(5000, 'l')},
                  .map = "/x=/a:/y=/a/b"}}),
    [](const auto &info) { return std::string(info.param.name); });

// MAX_ARG_STRLEN: no single argument or environment string may be longer
// than 32 pages, its NUL included.
constexpr size_t longest_string = 32 * 4096 - 1;

TEST(Limits, LongestArgumentAndVariable)
{
    const std::string tail(longest_string - 3, 't');
    std::string map = "/x=/a:";
    while (map.size() + 6 <= longest_string - 22) // "BUILD_PATH_PREFIX_MAP="
        map += "/p=/q:";
    for (const char *tool : {DIRWARP_STRINGS, DIRWARP_PATHS}) {
        const Outcome got = run(tool, {.args = {"/a/" + tail}, .map = map});
        EXPECT_EQ(got, (Outcome{"/x/" + tail + "\n", "", 0})) << tool;
    }
}

TEST(Limits, ManyArguments)
{
    // About 1.5 MiB of arguments, within the default 2 MiB for arguments
    // and environment together.
    Call how{.map = "/x=/a"};
    std::string expected;
    for (int i = 0; i < 40000; ++i) {
        const std::string n = std::to_string(i);
        how.args.push_back("/a/" + std::string(30, 'n') + n);
        expected += "/x/" + std::string(30, 'n') + n + "\n";
    }
    EXPECT_EQ(run(DIRWARP_STRINGS, how), (Outcome{expected, "", 0}));
    EXPECT_EQ(run(DIRWARP_PATHS, how), (Outcome{expected, "", 0}));
}

TEST(Limits, FiftyMebibyteNameLine)
{
    const std::string tail(50 << 20, 'n');
    const Outcome got =
        run(DIRWARP_STRINGS,
            {.args = {"-"}, .input = "/x=/a\n/a/" + tail + "\n/a\n"});
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.err, "");
    EXPECT_TRUE(got.out == "/x/" + tail + "\n/x\n")
        << "output of " << got.out.size() << " bytes";
}

} // namespace
