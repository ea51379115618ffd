// SPDX-License-Identifier: ISC
//
// dirwarp-map's verbs that write a value (add --empty, remove), the
// warning of a value too long for the environment, explain's word on a
// name that would select stdin mode, and quoting that no byte runs on
// into.

#include "map_tool.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

const char *const tool = DIRWARP_MAP;

INSTANTIATE_TEST_SUITE_P(
    AddEmpty, MapTool,
    testing::Values(
        Case{"value there ignored",
             {.args = {"add", "--empty", "/y", "/b"}, .map = "/x=/a"},
             {"/y=/b\n", "", 0}},
        Case{"invalid value ignored",
             {.args = {"add", "--empty", "/y", "/b"}, .map = "/x"},
             {"/y=/b\n", "", 0}},
        Case{"still needs pairs",
             {.args = {"add", "--empty", "/y"}},
             {"", usage_error("add takes NEW OLD pairs: 1 prefix given"), 2}},
        Case{"only first", // later it is a prefix like any other
             {.args = {"add", "/y", "--empty"}, .map = "/x=/a"},
             {"/x=/a:/y=--empty\n",
              "dirwarp-map: warning: element 2 \"/y=--empty\": the source "
              "prefix is not absolute\n",
              0}}),
    case_name<testing::TestParamInfo<Case>>);

INSTANTIATE_TEST_SUITE_P(
    Remove, MapTool,
    testing::Values(
        Case{"every element with the source",
             {.args = {"remove", "/a"}, .map = "/x=/a:/y=/b::/z=/a"},
             {"/y=/b\n", "", 0}},
        Case{"several sources, escapes kept",
             {.args = {"remove", "/b", "/c"}, .map = "/x%.1=/a%+:/y=/b:/z=/c"},
             {"/x%.1=/a%+\n", "", 0}},
        Case{"exact bytes only", // a trailing "/" makes another prefix
             {.args = {"remove", "/a"}, .map = "/x=/a/"},
             {"/x=/a/\n", "warning: no element has the source prefix \"/a\"\n",
              0}},
        Case{"all gone",
             {.args = {"remove", "/a"}, .map = "/x=/a"},
             {"\n", "", 0}},
        Case{"invalid value refused",
             {.args = {"remove", "/a"}, .map = "/x=/a:b"},
             {"", "invalid BUILD_PATH_PREFIX_MAP: element 2 \"b\": no \"=\"\n",
              1}},
        Case{"no prefix",
             {.args = {"remove"}},
             {"", usage_error("remove needs at least one OLD"), 2}}),
    case_name<testing::TestParamInfo<Case>>);

INSTANTIATE_TEST_SUITE_P(
    ExplainAndQuote, MapTool,
    testing::Values(
        Case{"explain of a name that selects stdin mode",
             {.args = {"explain", "-v", "/a/-"}, .map = "/x=/a"},
             {"\"-v\"\n"
              "  dirwarp-strings: \"-v\", no element matched (as the first "
              "argument it selects stdin mode instead)\n"
              "  dirwarp-paths: \"-v\", no element matched\n"
              "\"/a/-\"\n"
              "  dirwarp-strings: \"/x/-\", by element 1\n"
              "  dirwarp-paths: \"/x/-\", by element 1\n",
              "", 0}},
        // "\x01a" in C is one byte; three octal digits cannot run on.
        Case{"control byte before a digit and a letter",
             {.args = {"list"},
              .map = "/\x01"
                     "a=/\x02"
                     "7"},
             {"element 1: replacement \"/\\001a\", source \"/\\0027\"\n", "",
              0}}),
    case_name<testing::TestParamInfo<Case>>);

// A value one byte past what an environment string can hold is printed
// with a warning; one byte less is not.
TEST(MapEditTooLong, AddWarnsPastTheEnvironmentLimit)
{
    // "/x=" and the source make the value: the source fills it.
    for (const size_t size : {longest_value, longest_value + 1}) {
        const std::string source = "/" + std::string(size - 4, 'a');
        const std::string warning = too_long(size);
        EXPECT_EQ(run(tool, {.args = {"add", "--empty", "/x", source}}),
                  (Outcome{"/x=" + source + "\n",
                           warning.empty() ? "" : "warning: " + warning, 0}))
            << size;
    }
}

} // namespace
