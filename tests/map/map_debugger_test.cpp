// SPDX-License-Identifier: ISC
//
// dirwarp-map gdb and lldb as text: the order of the rules, the rules that
// nested replacements and taken-over sources need, the elements that give
// none, quoting, and what cannot be written; the same rules as editors'
// settings by export.  debugger_test.sh runs the real debuggers on them.

#include "map_tool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string gdb_head = "# gdb commands that undo BUILD_PATH_PREFIX_MAP: "
                             "gdb -x FILE, or source FILE\n";
const std::string lldb_head =
    "# lldb commands that undo BUILD_PATH_PREFIX_MAP: "
    "lldb -s FILE, or command source FILE\n";

Case gdb(const char *what, std::optional<std::string> value,
         const std::string &rules)
{
    return Case{what,
                {.args = {"gdb"}, .map = std::move(value)},
                {gdb_head + rules, "", 0}};
}

Case lldb(const char *what, std::optional<std::string> value,
          const std::string &rules)
{
    return Case{what,
                {.args = {"lldb"}, .map = std::move(value)},
                {lldb_head + rules, "", 0}};
}

INSTANTIATE_TEST_SUITE_P(
    Debuggers, MapTool,
    testing::Values(
        gdb("deeper replacement first", "/src=/tmp:/src/lib=/opt/lib",
            "set substitute-path \"/src/lib\" \"/opt/lib\"\n"
            "set substitute-path \"/src\" \"/tmp\"\n"),
        // /src/lib/x may come from /opt/lib/x or /tmp/lib/x; the element
        // that names the directory most closely is taken.
        gdb("deeper replacement first whatever the order",
            "/src/lib=/opt/lib:/src=/tmp",
            "set substitute-path \"/src/lib\" \"/opt/lib\"\n"
            "set substitute-path \"/src\" \"/tmp\"\n"),
        // /src/lib/sub/x can only come from /A/lib/sub/x: element 1 would
        // have made it from /B/sub/x, which element 3 takes.
        gdb("part of a source taken over", "/src/lib=/B:/src=/A:/E=/B/sub",
            "set substitute-path \"/src/lib/sub\" \"/A/lib/sub\"\n"
            "set substitute-path \"/src/lib\" \"/B\"\n"
            "set substitute-path \"/src\" \"/A\"\n"
            "set substitute-path \"/E\" \"/B/sub\"\n"),
        gdb("element that never decides", "/x=/a:/y=/a",
            "set substitute-path \"/y\" \"/a\"\n"),
        gdb("same replacement twice", "/x=/a:/x=/b",
            "set substitute-path \"/x\" \"/b\"\n"),
        gdb("empty replacement", "=/a:/x=/b",
            "set substitute-path \"/x\" \"/b\"\n"),
        gdb("slashes and dot pieces", "/x/=/a/:/y=//b/./c",
            "set substitute-path \"/x\" \"/a\"\n"
            "set substitute-path \"/y\" \"//b/./c\"\n"),
        gdb("quote and backslash", "/s\"rc=/a\\b",
            "set substitute-path \"/s\\\"rc\" \"/a\\\\b\"\n"),
        // Names longer than a string keeps in itself: the lookups of the
        // sources that can match a source hold views of their keys.
        gdb("long names nested",
            "/usr/src/application=/build/directory/application:"
            "/usr/src/application/library=/build/directory/application/"
            "third-party/library",
            "set substitute-path \"/usr/src/application/library\" "
            "\"/build/directory/application/third-party/library\"\n"
            "set substitute-path \"/usr/src/application\" "
            "\"/build/directory/application\"\n"),
        gdb("long names, part taken over",
            "/usr/src/application/library=/build/directory/vendor:"
            "/usr/src/application=/build/directory/application:"
            "/elsewhere=/build/directory/vendor/subdirectory",
            "set substitute-path \"/usr/src/application/library/subdirectory\" "
            "\"/build/directory/application/library/subdirectory\"\n"
            "set substitute-path \"/usr/src/application/library\" "
            "\"/build/directory/vendor\"\n"
            "set substitute-path \"/usr/src/application\" "
            "\"/build/directory/application\"\n"
            "set substitute-path \"/elsewhere\" "
            "\"/build/directory/vendor/subdirectory\"\n"),
        gdb("newline", "/x=/a\nb",
            "# a command cannot hold a line break: \"/x\" -> \"/a\\nb\"\n"),
        Case{"unset",
             {.args = {"gdb"}},
             {gdb_head,
              "dirwarp-map: warning: BUILD_PATH_PREFIX_MAP is not set (a "
              "shell variable that is not exported reads as unset too)\n",
              0}},
        Case{"empty",
             {.args = {"lldb"}, .map = ":"},
             {lldb_head,
              "dirwarp-map: warning: BUILD_PATH_PREFIX_MAP has no elements\n",
              0}},
        lldb("missing directory as a comment",
             "/src=/tmp:/src/lib=/nonexistent-dirwarp",
             "# \"/nonexistent-dirwarp\" does not exist here: settings append "
             "target.source-map \"/src/lib\" \"/nonexistent-dirwarp\"\n"
             "settings append target.source-map \"/src\" \"/tmp\"\n"),
        lldb("carriage return", "/x=/tmp\r",
             "# a command cannot hold a line break: \"/x\" -> \"/tmp\\r\"\n"),
        Case{"arguments",
             {.args = {"lldb", "x"}},
             {"", usage_error("lldb takes no arguments"), 2}},
        Case{"invalid value refused",
             {.args = {"gdb"}, .map = "/x"},
             {"", "invalid BUILD_PATH_PREFIX_MAP: element 1 \"/x\": no \"=\"\n",
              1}}),
    case_name<testing::TestParamInfo<Case>>);

// The same rules in each editor's setting, in the same order: the name in
// the program first for cppdbg and CodeLLDB, the file first for Delve.
Case editor(const char *what, const char *format, std::string value,
            const std::string &setting)
{
    return Case{what,
                {.args = {"export", std::string("--format=") + format},
                 .map = std::move(value)},
                {setting, "", 0}};
}

// The rules of "part of a source taken over" above.
const std::string taken_over = "/src/lib=/B:/src=/A:/E=/B/sub";

INSTANTIATE_TEST_SUITE_P(
    Editors, MapTool,
    testing::Values(
        editor("vscode", "vscode", taken_over,
               "{\n  \"sourceFileMap\": {\n"
               "    \"/src/lib/sub\": \"/A/lib/sub\",\n"
               "    \"/src/lib\": \"/B\",\n"
               "    \"/src\": \"/A\",\n"
               "    \"/E\": \"/B/sub\"\n"
               "  }\n}\n"),
        editor("codelldb", "codelldb", taken_over,
               "{\n  \"sourceMap\": {\n"
               "    \"/src/lib/sub\": \"/A/lib/sub\",\n"
               "    \"/src/lib\": \"/B\",\n"
               "    \"/src\": \"/A\",\n"
               "    \"/E\": \"/B/sub\"\n"
               "  }\n}\n"),
        editor("delve", "delve", taken_over,
               "{\n  \"substitutePath\": [\n"
               "    {\"from\": \"/A/lib/sub\", \"to\": \"/src/lib/sub\"},\n"
               "    {\"from\": \"/B\", \"to\": \"/src/lib\"},\n"
               "    {\"from\": \"/A\", \"to\": \"/src\"},\n"
               "    {\"from\": \"/B/sub\", \"to\": \"/E\"}\n"
               "  ]\n}\n"),
        // JSON carries what a command line cannot: a newline, a backtick.
        editor("escaped", "vscode", "/x\"\\=/a\nb`c`\t",
               "{\n  \"sourceFileMap\": {\n"
               "    \"/x\\\"\\\\\": \"/a\\nb`c`\\t\"\n"
               "  }\n}\n"),
        editor("element that never decides", "delve", "/x=/a:/y=/a",
               "{\n  \"substitutePath\": [\n"
               "    {\"from\": \"/a\", \"to\": \"/y\"}\n"
               "  ]\n}\n"),
        Case{"no rules",
             {.args = {"export", "--format=delve"}, .map = "=/a"},
             {"{\n  \"substitutePath\": []\n}\n", "", 0}},
        Case{"unset",
             {.args = {"export", "--format=codelldb"}},
             {"{\n  \"sourceMap\": {}\n}\n",
              "dirwarp-map: warning: BUILD_PATH_PREFIX_MAP is not set (a "
              "shell variable that is not exported reads as unset too)\n",
              0}},
        Case{"not UTF-8",
             {.args = {"export", "--format=codelldb"}, .map = "/x=/a:/y=/\xff"},
             {"",
              "dirwarp-map: export: the rule \"/y\" -> \"/\xff\": not "
              "UTF-8, which JSON cannot carry\n",
              2}}),
    case_name<testing::TestParamInfo<Case>>);

// A map of 1,000 elements side by side: one rule each, longest first and
// in map order among equals, whatever the index the lookups go through.
TEST(MapDebuggerMany, OneRuleAnElement)
{
    std::string value;
    std::vector<std::string> rules;
    for (int i = 0; i < 1000; ++i) {
        const std::string n = std::to_string(i);
        value += (value.empty() ? "" : ":") + std::string("/usr/src/pkg") + n +
                 "=/build/directory/b" + n + "/src";
        rules.push_back("set substitute-path \"/usr/src/pkg" + n +
                        "\" \"/build/directory/b" + n + "/src\"");
    }
    std::stable_sort(rules.begin(), rules.end(),
                     [](const std::string &a, const std::string &b) {
                         return a.size() > b.size();
                     });
    std::string expected = gdb_head;
    for (const std::string &r : rules)
        expected += r + "\n";
    EXPECT_EQ(run(DIRWARP_MAP, {.args = {"gdb"}, .map = value}),
              (Outcome{expected, "", 0}));
}

} // namespace
