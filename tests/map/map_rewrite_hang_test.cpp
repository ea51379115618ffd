// SPDX-License-Identifier: ISC
//
// The filter of dirwarp-map rewrite ends as soon as its output fails, as
// apply does, rather than reading on: each run here would otherwise never
// end, and the harness's timeout ends it.  And under the file size limit it
// reports the write error rather than dying of SIGXFSZ.

#include "cases.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string tool = DIRWARP_MAP;

Outcome bash(const std::string &command)
{
    return run("/bin/bash",
               {.args = {"-c", command}, .map = "/x=/b/p", .cwd = "/"});
}

TEST(RewriteFilterEnds, WhenTheReaderOfAnEndlessStreamIsGone)
{
    EXPECT_EQ(bash("yes /b/p/x | " + tool +
                   " rewrite | head -1; echo ${PIPESTATUS[1]} >&2"),
              // Killed by SIGPIPE, as a filter is.
              (Outcome{"/x/x\n", "141\n", 0}));
}

TEST(RewriteFilterEnds, WhenTheDiskIsFull)
{
    EXPECT_EQ(
        bash(tool + " rewrite </dev/zero >/dev/full"),
        (Outcome{"", "failed to write to stdout: No space left on device\n",
                 2}));
}

TEST(RewriteFilterEnds, AtTheFileSizeLimit)
{
    std::string log;
    while (log.size() < 100000)
        log += "/b/p/file.c:12: warning\n";
    const Outcome o = run(tool.c_str(), {.args = {"rewrite"},
                                         .map = "/a/much/longer/prefix=/b/p",
                                         .input = log,
                                         .file_size_limit = 50000});
    EXPECT_EQ(o.err, "failed to write to stdout: File too large\n");
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out.size(), 50000u) << "as much as the limit lets through";
}

} // namespace
