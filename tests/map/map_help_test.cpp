// SPDX-License-Identifier: ISC
//
// dirwarp-map's help: every way to ask for it gives it on standard output
// with status 0, the help of one verb begins with its usage line, and a
// usage error is two lines on standard error with status 2.

#include "map_tool.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the dirwarp-map program with requests for help and compares whole outcomes: output, error
// text and status. The output of --help serves as the reference for the other general spellings,
// and that of "help VERB" for the two option forms after a verb. Requests that are wrong are rows
// for the MapTool suite, which expects empty output and status 2.
const char *const tool = DIRWARP_MAP;

TEST(MapHelp, EverySpellingGivesTheSameHelp)
{
    const Outcome help = run(tool, {.args = {"--help"}});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_TRUE(help.out.starts_with(map_usage)) << help.out;
    for (const char *spelling : {"-h", "help"})
        EXPECT_EQ(run(tool, {.args = {spelling}}), help) << spelling;
    // The verb must stand alone on its line with an indented line below it, so a mention of it
    // inside a sentence does not count.
    for (const char *verb :
         {"flags", "from-flags", "export", "scan", "rewrite"})
        EXPECT_NE(help.out.find("\n" + std::string(verb) + "\n  "),
                  std::string::npos)
            << verb;
}

TEST(MapHelp, OfOneVerb)
{
    const std::vector<std::string> verbs = {
        "add",  "remove", "list",   "explain",    "check", "unmap", "gdb",
        "lldb", "flags",  "export", "from-flags", "apply", "scan",  "rewrite"};
    for (const std::string &verb : verbs) {
        const Outcome help = run(tool, {.args = {"help", verb}});
        EXPECT_EQ(help.status, 0) << verb;
        EXPECT_EQ(help.err, "") << verb;
        EXPECT_TRUE(help.out.starts_with("usage: dirwarp-map " + verb))
            << help.out;
        // An empty second line means that the usage takes exactly one line.
        EXPECT_EQ(lines(help.out).at(1), "") << verb;
        EXPECT_EQ(run(tool, {.args = {verb, "--help"}}), help) << verb;
        EXPECT_EQ(run(tool, {.args = {verb, "-h"}}), help) << verb;
    }
}

// The escape byte in the second row must come back as the four characters \033, so a terminal
// shows it instead of obeying it.
INSTANTIATE_TEST_SUITE_P(
    UsageErrors, MapTool,
    testing::Values(Case{"help of no such verb",
                         {.args = {"help", "lst"}},
                         {"", usage_error("no verb \"lst\""), 2}},
                    Case{"verb quoted as a terminal is safe",
                         {.args = {"l\x1b[2Jst"}},
                         {"", usage_error("unknown verb \"l\\033[2Jst\""), 2}},
                    Case{"help with more",
                         {.args = {"help", "add", "list"}},
                         {"", usage_error("help takes one VERB at most"), 2}}),
    case_name<testing::TestParamInfo<Case>>);

} // namespace
