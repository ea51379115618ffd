// SPDX-License-Identifier: ISC
//
// dirwarp-map check: each warning, alone and together, and the clean map.

#include "map_tool.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace {

// Builds a case that runs check on one map and expects a clean standard error and exit status 1:
// warnings are the verb's result, so they go to standard output. A value of nullopt leaves the
// variable unset, which is itself warned about, while an empty string sets it to a map with no
// elements, which is clean (see CheckClean). The expected text is the whole output, so a case
// fixes the order of its warnings and also proves that no other warning was given.
Case warns(const char *what, std::optional<std::string> value,
           const std::string &warnings)
{
    // The last braces are standard output, standard error and exit status, in that order; the
    // status stays 1 however many warnings there are.
    return Case{
        what, {.args = {"check"}, .map = std::move(value)}, {warnings, "", 1}};
}

// An element is NEW=OLD, split at its "=" with nothing trimmed: "/src = /home/u" gives the
// replacement "/src " and the source " /home/u", which is warned about for its blank and again for
// not beginning with "/". Later elements win, so "/y=/a/b:/x=/a" leaves element 1 nothing to
// decide, while the clean case below has the deeper source last. The sides swapped case looks at
// the real file system: it needs /tmp to exist and /nonexistent-dirwarp not to.
INSTANTIATE_TEST_SUITE_P(
    CheckWarnings, MapTool,
    testing::Values(
        warns("unset", std::nullopt,
              "BUILD_PATH_PREFIX_MAP is not set (a shell variable that is not "
              "exported reads as unset too)\n"),
        warns("blanks around the equals sign", "/x=/a:/src = /home/u",
              "element 2 \"/src = /home/u\": the replacement prefix ends with "
              "a blank\n"
              "element 2 \"/src = /home/u\": the source prefix begins with a "
              "blank\n"
              "element 2 \"/src = /home/u\": the source prefix is not "
              "absolute\n"),
        warns("leading and trailing tab", "\t/x=/a\t",
              "element 1 \"\\t/x=/a\\t\": the replacement prefix begins with "
              "a blank\n"
              "element 1 \"\\t/x=/a\\t\": the source prefix ends with a "
              "blank\n"),
        warns("carriage return", "/x=/a\r",
              "element 1 \"/x=/a\\r\": the source prefix holds a carriage "
              "return (a line ended by CR LF?)\n"),
        warns("other control byte", "/x\033[0m=/a",
              "element 1 \"/x\\033[0m=/a\": the replacement prefix holds the "
              "control byte \"\\033\"\n"),
        warns("newline", "/x=/a\n/b",
              "element 1 \"/x=/a\\n/b\": the source prefix holds a newline, "
              "which a shell's $(...) drops at the end and stdin mode cannot "
              "carry\n"),
        warns("relative source", "/x=a/b",
              "element 1 \"/x=a/b\": the source prefix is not absolute\n"),
        warns("empty source", "/x=/a:/r=",
              "element 1 \"/x=/a\": it never decides: element 2, later, "
              "matches every name it matches\n"
              "element 2 \"/r=\": the source prefix is empty: it matches "
              "every absolute name\n"),
        warns("same source twice", "/x=/a:/y=/a/",
              "element 1 \"/x=/a\": it never decides: element 2, later, "
              "matches every name it matches\n"),
        warns("later element above it", "/y=/a/b:/x=/a",
              "element 1 \"/y=/a/b\": it never decides: element 2, later, "
              "matches every name it matches\n"),
        warns("hidden in one tool only", "/y=//a/b:/x=/a",
              "element 1 \"/y=//a/b\": it never decides in dirwarp-paths: "
              "element 2, later, matches every name it matches\n"),
        warns("sides swapped", "/tmp=/nonexistent-dirwarp:/y=/b",
              "element 1 \"/tmp=/nonexistent-dirwarp\": the source prefix "
              "does not exist here but the replacement does: sides swapped? "
              "(an element is NEW=OLD)\n")),
    case_name<testing::TestParamInfo<Case>>);

// The other two exit statuses: 0 with no output for a map without warnings, and 2 with a message
// on standard error when the value does not decode or the arguments are wrong. A refused value
// gets no warnings at all, even for the elements that do decode. In the first case "%." is an
// escaped ":", so "/x=/a%.b" is one element with the source "/a:b", not two elements.
INSTANTIATE_TEST_SUITE_P(
    CheckClean, MapTool,
    testing::Values(
        Case{"nested sources, the deeper one last",
             {.args = {"check"},
              .map = "/src=/home/u/proj:/src/lib=/home/u/proj/lib:/x=/a%.b"},
             {"", "", 0}},
        Case{"empty value", {.args = {"check"}, .map = ""}, {"", "", 0}},
        Case{"refused value",
             {.args = {"check"}, .map = "/x=/a:/y"},
             {"", "invalid BUILD_PATH_PREFIX_MAP: element 2 \"/y\": no \"=\"\n",
              2}},
        Case{"arguments",
             {.args = {"check", "/a"}},
             {"", usage_error("check takes no argument but \"-\""), 2}}),
    case_name<testing::TestParamInfo<Case>>);

// check - reads the map as dirwarp-strings' stdin mode does: the first
// line, up to a NUL byte; the variable is not looked at.
INSTANTIATE_TEST_SUITE_P(
    CheckMapLine, MapTool,
    testing::Values(
        Case{"line ended by CR LF",
             {.args = {"check", "-"}, .map = "a", .input = "/x=/a\r\n/a/b\n"},
             {"element 1 \"/x=/a\\r\": the source prefix holds a carriage "
              "return (a line ended by CR LF?)\n",
              "", 1}},
        Case{"clean line without its newline",
             {.args = {"check", "-"}, .input = "/x=/a"},
             {"", "", 0}},
        Case{"no input", {.args = {"check", "-"}}, {"", "", 0}},
        Case{"NUL byte",
             {.args = {"check", "-"}, .input = std::string("/x=/a\0b\n", 8)},
             {"the map line holds a NUL byte: dirwarp-strings reads it only "
              "up to there\n",
              "", 1}},
        Case{"refused line",
             {.args = {"check", "-"}, .input = "/x=/a:b\n"},
             {"", "invalid map line: element 2 \"b\": no \"=\"\n", 2}}),
    case_name<testing::TestParamInfo<Case>>);

// A map line can be longer than the environment can carry; check says
// so from one byte past the limit.
TEST(MapCheckTooLong, MapLinePastTheEnvironmentLimit)
{
    // Both sides of the limit are run: a value of exactly longest_value bytes must stay clean, and
    // one more byte must warn.
    for (const size_t size : {longest_value, longest_value + 1}) {
        // "/x=/" is 4 bytes, so the filler of size - 4 brings the value to exactly size bytes;
        // change both together.
        const std::string value = "/x=/" + std::string(size - 4, 'a');
        // An empty text here means that no warning is expected, and the status below follows from
        // it.
        const std::string warning = too_long(size);
        // The value goes in as standard input, since the longer one could not be handed over in
        // the variable.
        EXPECT_EQ(run(DIRWARP_MAP, {.args = {"check", "-"}, .input = value}),
                  (Outcome{warning, "", warning.empty() ? 0 : 1}))
            << size;
    }
}

} // namespace
