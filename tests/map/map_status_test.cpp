// SPDX-License-Identifier: ISC
//
// map_status_test.cpp - every verb's exit status for a map it refuses and
// for standard output that fails, as dirwarp-map(1) lists them.

#include "map_tool.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char *const tool = DIRWARP_MAP;

struct VerbRun {
    std::vector<std::string> args;
    // Input it is given refused: the map "/x", or from-flags' arguments.
    int refused;
    // A map it takes, and its output to a full disk; -1 for a verb whose
    // run writes nothing there.
    int stopped;
};

TEST(MapStatus, RefusedAndStoppedOfEveryVerb)
{
    const VerbRun runs[] = {
        {{"add", "/y", "/b"}, 1, 1},
        {{"remove", "/a"}, 1, 1},
        {{"list"}, 1, 1},
        {{"explain", "/a"}, 1, 1},
        // What check finds is its output, so that it has one.
        {{"check"}, 2, 1},
        {{"unmap", "/x"}, 1, 1},
        {{"gdb"}, 1, 1},
        {{"lldb"}, 1, 1},
        {{"flags", "gcc"}, 2, 1},
        {{"export", "--format=json"}, 2, 1},
        {{"apply", "/a"}, 1, 1},
        {{"scan", "."}, 2, -1},
        {{"rewrite"}, 2, 2},
    };
    for (const VerbRun &v : runs) {
        const std::string &verb = v.args[0];
        EXPECT_EQ(run(tool, {.args = v.args, .map = "/x"}).status, v.refused)
            << verb;
        if (v.stopped < 0)
            continue;
        const Outcome full = run(tool, {.args = v.args,
                                        .map = "/x=/a:/x=/a:=",
                                        .input = "/a\n",
                                        .out = Stdout::DEV_FULL});
        EXPECT_EQ(full.status, v.stopped) << verb << ": " << full.err;
        EXPECT_TRUE(full.err.ends_with(
            "failed to write to stdout: No space left on device\n"))
            << verb << ": " << full.err;
    }
}

TEST(MapStatus, FromFlagsRefusedAndStoppedAreTwo)
{
    EXPECT_EQ(run(tool, {.args = {"from-flags", "-ffile-prefix-map=/a"}}),
              (Outcome{"",
                       "dirwarp-map: from-flags: \"-ffile-prefix-map=/a\": no "
                       "\"=\" between the old prefix and the new one\n",
                       2}));
    EXPECT_EQ(
        run(tool, {.args = {"from-flags", "-ffile-prefix-map=/a=/b"},
                   .out = Stdout::DEV_FULL}),
        (Outcome{"", "failed to write to stdout: No space left on device\n",
                 2}));
}

} // namespace
