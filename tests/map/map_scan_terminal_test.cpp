// SPDX-License-Identifier: ISC
//
// scan's text form as people read it on a terminal, run under a
// pseudo-terminal by script(1): colours, the hints once after the last
// file and the summary line there, progress on standard error only when
// it is a terminal apart from the output; and in a pipe none of it.

#include "run.hpp"
#include "scan_ci_support.hpp"
#include "tree.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

const char *const tool = DIRWARP_MAP;

const std::string hint =
    "hint: element 1 \"/b/p\", text: a file written by the build: have it "
    "write the installed path, or replace the prefix with dirwarp-map "
    "rewrite (/s=/b/p)";

// grep's colours, as GREP_COLORS leaves them: the name, the separators,
// the numbers, the leaked text.
std::string marked(const std::string &sgr, const std::string &text)
{
    return "\33[" + sgr + "m\33[K" + text + "\33[m\33[K";
}

const std::string colon = marked("36", ":");

std::string coloured_line(const std::string &line, const std::string &column,
                          const std::string &text)
{
    return marked("35", "f") + colon + marked("32", line) + colon +
           marked("32", column) + colon + " element 1 \"/b/p\": text " +
           marked("01;31", "\"" + text + "\"");
}

struct TerminalCase {
    const char *what;
    std::string command; // after "$tool scan", run by sh under script
    std::string term;
    std::string shown; // what the terminal received
};

// What the terminal shows: stdout and stderr both, each newline as the
// terminal's CR LF.
TEST(ScanTerminal, AsPeopleReadIt)
{
    if (!have({"script"}))
        GTEST_SKIP() << "script (util-linux) missing: no pseudo-terminal";
    const Tree tree({Entry{"f", "x /b/p/1\n/b/p/2\n"}});
    const std::string plain = "f:1:3: element 1 \"/b/p\": text \"/b/p/1\"";
    for (const TerminalCase &c : {
             TerminalCase{"colours, the hint once, the summary", "f nope",
                          "xterm",
                          coloured_line("1", "3", "/b/p/1") + "\r\n" +
                              coloured_line("2", "1", "/b/p/2") + "\r\n" +
                              "nope: No such file or directory\r\n" + hint +
                              "\r\n1 file, 0 members: 2 findings, 1 error\r\n"},
             TerminalCase{
                 "a dumb terminal", "f", "dumb",
                 plain +
                     "\r\nf:2:1: element 1 \"/b/p\": text "
                     "\"/b/p/2\"\r\n" +
                     hint + "\r\n1 file, 0 members: 2 findings, 0 errors\r\n"},
             TerminalCase{"asked for plain lines",
                          "f --color=never "
                          "--hints=all --no-summary",
                          "xterm",
                          plain + ": " + hint.substr(30) +
                              "\r\nf:2:1: element 1 \"/b/p\": text "
                              "\"/b/p/2\": " +
                              hint.substr(30) + "\r\n"},
             // The output elsewhere: the progress on the terminal, the
             // count of its last step then erased.
             TerminalCase{"progress", "f --progress > out", "xterm",
                          "scanning: 1 file, 16 bytes\33[K\r\33[K1 file, 0 "
                          "members: 2 findings, 0 errors\r\n"},
         }) {
        const Outcome got = sh_in(
            tree.dir(),
            "script -qec \"BUILD_PATH_PREFIX_MAP=/s=/b/p '" +
                std::string(tool) + "' scan " + c.command + "\" /dev/null",
            {"TERM=" + c.term});
        // Lines of progress before the last depend on the time the run
        // takes: all but the last are left out.
        std::string shown = got.out;
        while (shown.starts_with("scanning: ") &&
               shown.find("scanning: ", 1) != std::string::npos)
            shown.erase(0, shown.find('\r') + 1);
        EXPECT_EQ(shown, c.shown) << c.what;
    }
}

// In a pipe, whatever the terminal: every line with its hint, no colour,
// no summary, no progress, unless asked for.
TEST(ScanTerminal, NoneOfItInAPipe)
{
    const Tree tree({Entry{"f", "x /b/p/1\n"}});
    const std::string line =
        "f:1:3: element 1 \"/b/p\": text \"/b/p/1\": " + hint.substr(30) + "\n";
    EXPECT_EQ(run(tool, {.args = {"scan", "f", "--progress"},
                         .map = "/s=/b/p",
                         .env = {"TERM=xterm"},
                         .cwd = tree.dir()}),
              (Outcome{line, "", 1}));
    EXPECT_EQ(run(tool, {.args = {"scan", "f", "--color=always", "--summary",
                                  "--hints=once"},
                         .map = "/s=/b/p",
                         .cwd = tree.dir()}),
              (Outcome{coloured_line("1", "3", "/b/p/1") + "\n" + hint + "\n",
                       "1 file, 0 members: 1 finding, 0 errors\n", 1}));
    EXPECT_EQ(run(tool, {.args = {"scan", "f", "--color=sometimes"},
                         .map = "/s=/b/p",
                         .cwd = tree.dir()})
                  .status,
              2);
}

} // namespace
