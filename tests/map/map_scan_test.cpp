// SPDX-License-Identifier: ISC
//
// dirwarp-map scan run as a process over trees of files made for each case:
// the occurrence rule at its boundaries, the report of text and binary
// files, the walk of directories, exit statuses, and the hits of a plain
// model of the rule on random text.

#include "cases.hpp"
#include "map_tool.hpp"
#include "path_model.hpp"
#include "random.hpp"
#include "tree.hpp"

#include <gtest/gtest.h>

#include <dirwarp/map.hpp>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Starts the tool as a child process on freshly made trees and compares its whole outcome:
// standard output, standard error and status. Cases that need just a map, files and arguments are
// rows of tables run by one parameterized body, with hit and binary_hit composing the expected
// lines. What a row cannot hold, such as a FIFO, a full device or a closed pipe, has a test of its
// own. The random test works out its expectations with model and cuts the real report to the same
// form with through_element. Status 0 stands for nothing found, 1 for findings and 2 for an error,
// which outranks findings.
const char *const tool = DIRWARP_MAP;

using namespace std::string_literals;

// One table row. In an Entry the first field is the name and the second the content; a third that
// is not empty makes it a symbolic link to that target.
struct ScanCase {
    const char *what;
    // Written replacement=prefix, elements separated by colons. A row cannot leave the variable
    // unset; ScanNoPrefixes covers that with an optional.
    std::string map;
    std::vector<Entry> files;
    std::vector<std::string> args; // after "scan"; run in the tree
    // Given as stdout, stderr and status, all compared, so a stray warning fails a row even when
    // its findings are right.
    Outcome expected;
};

// Holds no state of its own: the Rule, Files and Shown tables below all instantiate it and share
// the single body.
class Scan : public testing::TestWithParam<ScanCase> {};

// The tree is made before the run and outlives it, and the tool starts inside it, so the names in
// a row's arguments and in its expected report are relative to the tree.
TEST_P(Scan, Run)
{
    const ScanCase &c = GetParam();
    const Tree tree(c.files);
    // The parameter is const and shared, so the subcommand is put in front of a copy.
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "scan");
    EXPECT_EQ(run(tool, {.args = args, .map = c.map, .cwd = tree.dir()}),
              c.expected)
        << c.what;
}

// A report line of a hit in text, or in binary data with kind "data".
// The name leaked is the key alone unless given.
std::string hit(const std::string &where, int element, const char *key,
                const std::string &leaked = "",
                const std::string &replacement = "/x",
                const char *kind = "text")
{
    // Compares contents through string_view, since == on two char pointers would compare
    // addresses. The kind also picks the advice: text can be rewritten in place, while for data
    // the step that wrote the file has to be found.
    const bool text = std::string_view(kind) == "text";
    // hit("f:1:25", 1, "/b", "/b/x") gives f:1:25: element 1 "/b": text "/b/x": and then the
    // advice ending in (/x=/b). Nothing is escaped here, so a name that needs quotes must be
    // passed in already quoted, and a prefix that needs them has its line written out by hand.
    return where + ": element " + std::to_string(element) + " \"" + key +
           "\": " + kind + " \"" + (leaked.empty() ? key : leaked) + "\": " +
           (text ? "a file written by the build: have it write the installed "
                   "path, or replace the prefix with dirwarp-map rewrite ("
                 : "find the step that wrote the file and give it the prefix "
                   "map (BUILD_PATH_PREFIX_MAP, or its own option) (") +
           replacement + "=" + key + ")\n";
}

// The place is a byte offset such as f:@6 instead of line and column. The replacement is fixed, so
// this fits only elements that map to /x.
std::string binary_hit(const std::string &where, int element, const char *key,
                       const std::string &leaked = "")
{
    return hit(where, element, key, leaked, "/x", "data");
}

// Columns count bytes from 1. In the first case the prefix fills columns 1 to 8, ":12: " columns 9
// to 13 and the quote column 14, so the second hit is at 15. Where elements overlap, position in
// the map decides, not length: with /b, /b/p and /b/ the third, trimmed to /b, wins over the
// longer second. Without that third element /b/p/q goes to element 2, but /b/pq to element 1,
// because the q continues the name p.
INSTANTIATE_TEST_SUITE_P(
    Rule, Scan,
    testing::Values(
        ScanCase{"bytes that end a prefix",
                 "/x=/b/p-1.2",
                 {{"f", "/b/p-1.2:12: \"/b/p-1.2\" /b/p-1.2/x /b/p-1.2 "
                        "/b/p-1.2,\n/b/p-1.2"}},
                 {"f"},
                 {hit("f:1:1", 1, "/b/p-1.2") + hit("f:1:15", 1, "/b/p-1.2") +
                      hit("f:1:25", 1, "/b/p-1.2", "/b/p-1.2/x") +
                      hit("f:1:36", 1, "/b/p-1.2") +
                      hit("f:1:45", 1, "/b/p-1.2") +
                      hit("f:2:1", 1, "/b/p-1.2"),
                  "", 1}},
        ScanCase{"bytes that continue a name",
                 "/x=/b/p-1.2",
                 {{"f", "/b/p-1.2.3 /b/p-1.20 /b/p-1.2_ /b/p-1.2- /b/p-1.2+ "
                        "/b/p-1.2~ /b/p-1.2\xc3\xa9 /b/p-1.2a /b/p-1.2Z\n"}},
                 {"f"},
                 {"", "", 0}},
        ScanCase{"what may stand before an absolute prefix",
                 "/x=/b/p",
                 {{"f", "-I/b/p file:///b/p/x dir=/b/p x/b/p\n"}},
                 {"f"},
                 {hit("f:1:3", 1, "/b/p") + hit("f:1:15", 1, "/b/p", "/b/p/x") +
                      hit("f:1:26", 1, "/b/p"),
                  "", 1}},
        ScanCase{"an absolute prefix inside a longer path",
                 "/x=/build",
                 {{"f", "use ./build/tools/x /opt/foo/build/y ../build a/build "
                        "~/build\n"}},
                 {"f"},
                 {"", "", 0}},
        ScanCase{
            "one finding per path",
            "/x=/build",
            {{"f", "/build/source/libclc/build/spirv\n(/build:/build)\n"}},
            {"f"},
            {hit("f:1:1", 1, "/build", "/build/source/libclc/build/spirv") +
                 hit("f:2:2", 1, "/build") + hit("f:2:9", 1, "/build"),
             "", 1}},
        ScanCase{"what may stand before a relative prefix",
                 "/x=build",
                 {{"f", "build/x rebuild/x /build -build \"build\" builder "
                        ".build x:build\n"}},
                 {"f"},
                 {hit("f:1:1", 1, "build", "build/x") +
                      hit("f:1:34", 1, "build") + hit("f:1:58", 1, "build"),
                  "", 1}},
        ScanCase{"the rightmost element wins at one position",
                 "/1=/b:/2=/b/p:/3=/b/",
                 {{"f", "/b/p/q /b/pq\n"}},
                 {"f"},
                 {hit("f:1:1", 3, "/b", "/b/p/q", "/3") +
                      hit("f:1:8", 3, "/b", "/b/pq", "/3"),
                  "", 1}},
        ScanCase{"a longer prefix further right wins",
                 "/1=/b:/2=/b/p",
                 {{"f", "/b/p/q /b/pq\n"}},
                 {"f"},
                 {hit("f:1:1", 2, "/b/p", "/b/p/q", "/2") +
                      hit("f:1:8", 1, "/b", "/b/pq", "/1"),
                  "", 1}},
        ScanCase{"a match is consumed",
                 "/1=/b/b",
                 {{"f", "/b/b/b/b /b/b/b\n"}},
                 {"f"},
                 {hit("f:1:1", 1, "/b/b", "/b/b/b/b", "/1") +
                      hit("f:1:10", 1, "/b/b", "/b/b/b", "/1"),
                  "", 1}},
        ScanCase{"CRLF text",
                 "/x=/b/p",
                 {{"f", "/b/p\r\nx /b/p\r\n"}},
                 {"f"},
                 {hit("f:1:1", 1, "/b/p") + hit("f:2:3", 1, "/b/p"), "", 1}},
        ScanCase{"no final newline",
                 "/x=/b/p",
                 {{"f", "x\n\n  /b/p"}},
                 {"f"},
                 {hit("f:3:3", 1, "/b/p"), "", 1}},
        ScanCase{"a NUL byte makes a file binary, hits before it included",
                 "/x=/b/p",
                 {{"f", "/b/p\n\0/b/p/x"s}},
                 {"f"},
                 {binary_hit("f:@0", 1, "/b/p") +
                      binary_hit("f:@6", 1, "/b/p", "/b/p/x"),
                  "", 1}},
        ScanCase{"elements with an empty source are not looked for",
                 "/x=/:/y=:/z=/b",
                 {{"f", "/b /c\n"}},
                 {"f"},
                 {hit("f:1:1", 3, "/b", "", "/z"),
                  "element 1: source \"/\" is empty without its trailing "
                  "slashes: not looked for\n"
                  "element 2: source \"\" is empty without its trailing "
                  "slashes: not looked for\n",
                  1}},
        ScanCase{"escaped and quoted prefixes",
                 "/x=/b%.c%+d/\"e\"",
                 {{"f", "/b:c=d/\"e\"\n"}},
                 {"f"},
                 {"f:1:1: element 1 \"/b:c=d/\\\"e\\\"\": text "
                  "\"/b:c=d/\\\"e\\\"\": a file written by the build: have it "
                  "write the installed path, or replace the prefix with "
                  "dirwarp-map rewrite (\"/x=/b:c=d/\\\"e\\\"\")\n",
                  "", 1}},
        ScanCase{
            "nothing found", "/x=/b/p", {{"f", "/b/q\n"}}, {"f"}, {"", "", 0}}),
    case_name<testing::TestParamInfo<ScanCase>>);

// Findings go to stdout and failures to stderr, and one failure makes the status 2 although the
// remaining operands are still scanned. /proc/self/mem opens but fails to read at offset 0, where
// nothing is mapped, which gives a read error without special privileges. Link targets follow the
// same rule as text: /b/p is reported, while /opt/b and ../../b/q hold the prefix inside a longer
// path and are not.
INSTANTIATE_TEST_SUITE_P(
    Files, Scan,
    testing::Values(
        ScanCase{"names that need quotes",
                 "/x=/b",
                 {{"a:b", "/b\n"}, {"t\tc", "/b\n"}, {"\"q", "/b\n"}},
                 {"a:b", "t\tc", "\"q"},
                 {hit("\"a:b\":1:1", 1, "/b") + hit("\"t\\tc\":1:1", 1, "/b") +
                      hit("\"\\\"q\":1:1", 1, "/b"),
                  "", 1}},
        ScanCase{
            "a missing file is reported and the rest scanned",
            "/x=/b",
            {{"f", "/b\n"}},
            {"nope", "f"},
            {hit("f:1:1", 1, "/b"), "nope: No such file or directory\n", 2}},
        ScanCase{"a directory without -r",
                 "/x=/b",
                 {{"d/f", "/b\n"}},
                 {"d"},
                 {"", "d: Is a directory\n", 2}},
        ScanCase{"a file that fails to read",
                 "/x=/b",
                 {},
                 {"/proc/self/mem"},
                 {"", "/proc/self/mem: Input/output error\n", 2}},
        ScanCase{"a tree in name order, links not followed",
                 "/x=/b",
                 {{"d/b", "/b\n"},
                  {"d/a/z", "x /b\n"},
                  {"d/c", "none\n"},
                  {"d/loop", "", ".."},
                  {"d/link", "", "b"},
                  {"d/e/", ""}},
                 {"-r", "d"},
                 {hit("d/a/z:1:3", 1, "/b") + hit("d/b:1:1", 1, "/b"), "", 1}},
        ScanCase{"a link's target is searched as what the link holds",
                 "/x=/b",
                 {{"d/a", "", "/b/p"},
                  {"d/b", "", "/opt/b"},
                  {"d/c", "/b\n"},
                  {"d/e/f", "", "../../b/q"},
                  {"d/e/g", "", "/b"}},
                 {"-r", "d"},
                 {binary_hit("d/a:symlink@0", 1, "/b", "/b/p") +
                      hit("d/c:1:1", 1, "/b") +
                      binary_hit("d/e/g:symlink@0", 1, "/b"),
                  "", 1}},
        ScanCase{"a named link to a directory is walked",
                 "/x=/b",
                 {{"d/f", "/b\n"}, {"l", "", "d"}},
                 {"-r", "l/"},
                 {hit("l/f:1:1", 1, "/b"), "", 1}},
        ScanCase{"several operands in order",
                 "/x=/b",
                 {{"d/f", "/b\n"}, {"g", "/b /b\n"}},
                 {"-r", "g", "d", "g"},
                 {hit("g:1:1", 1, "/b") + hit("g:1:4", 1, "/b") +
                      hit("d/f:1:1", 1, "/b") + hit("g:1:1", 1, "/b") +
                      hit("g:1:4", 1, "/b"),
                  "", 1}},
        ScanCase{"refused map",
                 "/x",
                 {{"f", "/b\n"}},
                 {"f"},
                 {"",
                  "invalid BUILD_PATH_PREFIX_MAP: element 1 \"/x\": no \"=\"\n",
                  2}}),
    case_name<testing::TestParamInfo<ScanCase>>);

// How much is shown: -l, -c, -q, and prefixes named with -e instead of a
// map.
INSTANTIATE_TEST_SUITE_P(
    Shown, Scan,
    testing::Values(
        ScanCase{"names of the files with findings",
                 "/x=/b",
                 {{"f", "/b /b\n"}, {"g", "none\n"}, {"h", "/b\n"}},
                 {"-l", "f", "g", "h"},
                 {"f\nh\n", "", 1}},
        ScanCase{"a count a file",
                 "/x=/b",
                 {{"f", "/b /b\n"}, {"g", "none\n"}},
                 {"-c", "f", "g"},
                 {"f:2\ng:0\n", "", 1}},
        ScanCase{"the status alone",
                 "/x=/b",
                 {{"f", "/b\n"}},
                 {"-q", "f", "nope"},
                 {"", "nope: No such file or directory\n", 2}},
        ScanCase{"the status alone, nothing found",
                 "/x=/b",
                 {{"f", "/c\n"}},
                 {"-q", "f"},
                 {"", "", 0}},
        ScanCase{"prefixes named with -e, the map not read",
                 "/x",
                 {{"f", "/b/q:/c\n"}},
                 {"-e", "/b", "-e/c", "f"},
                 {"f:1:1: prefix \"/b\": text \"/b/q\": a file written by the "
                  "build: have it write the installed path, or replace the "
                  "prefix with dirwarp-map rewrite (NEW=/b)\n"
                  "f:1:6: prefix \"/c\": text \"/c\": a file written by the "
                  "build: have it write the installed path, or replace the "
                  "prefix with dirwarp-map rewrite (NEW=/c)\n",
                  "", 1}},
        ScanCase{"GitHub annotations, values escaped",
                 "/x=/b",
                 {{"a,b:c%", "/b\n"}},
                 {"--format=github", "a,b:c%"},
                 {"::error file=a%2Cb%3Ac%25,line=1,col=1,title=build path "
                  "(text)::\"a,b:c%25\":1:1: element 1 \"/b\": text \"/b\": a "
                  "file written by the build: have it write the installed "
                  "path, or replace the prefix with dirwarp-map rewrite "
                  "(/x=/b)\n",
                  "", 1}},
        // ESC, BEL, TAB, DEL, C1 written as UTF-8 and as a lone byte.
        ScanCase{"GitHub annotations, a file holding controls quoted",
                 "/x=/b",
                 {{"e\x1b[2J\x07\t\x7f\xc2\x85\x9b", "/b\n"}},
                 {"--format=github", "e\x1b[2J\x07\t\x7f\xc2\x85\x9b"},
                 {"::error "
                  "file=\"e\\033[2J\\007\\t\\177\\302\\205\\233\",line=1,"
                  "col=1,title=build path "
                  "(text)::\"e\\033[2J\\007\\t\\177\\302\\205\\233\":1:1: "
                  "element 1 \"/b\": text \"/b\": a file written by the "
                  "build: have it write the installed path, or replace the "
                  "prefix with dirwarp-map rewrite (/x=/b)\n",
                  "", 1}},
        ScanCase{"an option after the operands",
                 "/x=/b",
                 {{"f", "/b\n"}},
                 {"f", "-l"},
                 {"f\n", "", 1}},
        ScanCase{"an operand after --",
                 "/x=/b",
                 {{"f", "/b\n"}},
                 {"f", "--", "-l"},
                 {hit("f:1:1", 1, "/b"), "-l: No such file or directory\n", 2}},
        ScanCase{"no unpacking with --no-unpack",
                 "/x=/b",
                 {{"f.gz", "\x1f\x8b\x08 /b\n"}},
                 {"--no-unpack", "f.gz"},
                 {"f.gz:1:5: element 1 \"/b\": text \"/b\": a file written by "
                  "the build: have it write the installed path, or replace "
                  "the prefix with dirwarp-map rewrite (/x=/b)\n",
                  "", 1}}),
    case_name<testing::TestParamInfo<ScanCase>>);

// Usage errors echo what was given quoted where it holds a control.
TEST(ScanUsage, WhatIsEchoed)
{
    // The rows cover a bad value, an unknown option and a bad size. The option with an ESC byte
    // must come back as \033, so that echoing it cannot drive the terminal.
    for (const auto &[arg, first_line] :
         {std::pair{"--format=xml", "dirwarp-map: unknown format 'xml': "
                                    "text, json, github or sarif"},
          std::pair{"-\x1b[2J",
                    "dirwarp-map: unknown option \"-\\033[2J\" for scan"},
          std::pair{"--max-size=4X", "dirwarp-map: bad --max-size '4X'"}}) {
        const Outcome got =
            run(tool, {.args = {"scan", arg, "f"}, .map = "/x=/b"});
        EXPECT_EQ(got.status, 2);
        // Only the first line is compared, which leaves the text after it free to change. Should
        // there be no newline, find returns npos and substr takes the whole of stderr.
        EXPECT_EQ(got.err.substr(0, got.err.find('\n')), first_line);
    }
}

// Without a prefix to look for, scan and rewrite end with status 2 before
// reading anything: the operand is a FIFO that nobody writes, which would
// hold a read for ever.
TEST(ScanNoPrefixes, Status2BeforeReading)
{
    const Tree tree({});
    // Opening a FIFO for reading blocks until a writer appears, so a tool that touched its operand
    // too early would hang here instead of failing a comparison.
    ASSERT_EQ(mkfifo(tree.path("fifo").c_str(), 0600), 0);
    // The tail shared by the scan messages about the map; the -e and rewrite rows end in advice of
    // their own and spell it out.
    const std::string how =
        ": name them with -e PREFIX, or set BUILD_PATH_PREFIX_MAP\n";
    struct Row {
        // Holds the subcommand too, unlike ScanCase, because rewrite is run from the same table.
        std::vector<std::string> args;
        // nullopt leaves the variable unset and "" sets it to nothing; the tool words the two
        // differently, so the rows keep them apart.
        std::optional<std::string> map;
        std::string err;
    };
    // A source of "/" loses its trailing slashes and becomes empty. That alone is a warning, as
    // the Rule table shows with a status of 1; here no other element is left, so the warning is
    // followed by the error and status 2.
    for (const Row &r : {
             Row{{"scan", "fifo"},
                 std::nullopt,
                 "BUILD_PATH_PREFIX_MAP is not set" + how},
             Row{{"scan", "fifo"},
                 "",
                 "BUILD_PATH_PREFIX_MAP is empty: no prefix to look for" + how},
             Row{{"scan", "fifo"},
                 "/x=/",
                 "element 1: source \"/\" is empty without its trailing "
                 "slashes: not looked for\nBUILD_PATH_PREFIX_MAP: no prefix "
                 "to look for" +
                     how},
             Row{{"scan", "fifo"},
                 "/x",
                 "invalid BUILD_PATH_PREFIX_MAP: element 1 \"/x\": no \"=\"\n"},
             Row{{"scan", "-e", "", "fifo"},
                 std::nullopt,
                 "element 1: source \"\" is empty without its trailing "
                 "slashes: not looked for\n-e: no prefix to look for: name a "
                 "prefix that is not empty\n"},
             Row{{"rewrite", "fifo"},
                 std::nullopt,
                 "BUILD_PATH_PREFIX_MAP is not set: set BUILD_PATH_PREFIX_MAP, "
                 "e.g. with dirwarp-map add\n"},
             Row{{"rewrite", "fifo"},
                 "",
                 "BUILD_PATH_PREFIX_MAP is empty: no prefix to look for: set "
                 "BUILD_PATH_PREFIX_MAP, e.g. with dirwarp-map add\n"},
         }) {
        EXPECT_EQ(run(tool, {.args = r.args, .map = r.map, .cwd = tree.dir()}),
                  (Outcome{"", r.err, 2}))
            << r.args.front() << " " << r.map.value_or("(unset)");
    }
}

// Output that cannot be written ends the run with status 2, however many
// files the threads still hold: none waits for a turn that never comes.
TEST(ScanOutputFails, EndsWithStatus2)
{
    std::vector<Entry> files;
    for (int i = 0; i < 300; ++i)
        files.push_back(
            {"d/" + std::to_string(i), std::string(2000, '\n') + "/b\n"});
    const Tree tree(files);
    // The message must stand on stderr exactly once: a second thread reporting the same failure
    // would break the comparison.
    EXPECT_EQ(
        run(tool, {.args = {"scan", "-r", "d"},
                   .map = "/x=/b",
                   .out = Stdout::DEV_FULL,
                   .cwd = tree.dir()}),
        (Outcome{"", "failed to write to stdout: No space left on device\n",
                 2}));
}

// A tree deeper than the longest name the system takes: walked relative to
// each directory, the name shown whole.
TEST(ScanDeepTree, DeeperThanPathMax)
{
    // A single path handed to the system may not exceed PATH_MAX, so the test itself has to build
    // and remove the tree one component at a time through directory descriptors.
    const Tree tree({});
    const std::string part(200, 'd');
    int fd = open(tree.dir().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    // Kept in step with the descent, as the name the report must show in full.
    std::string name = "top";
    ASSERT_EQ(mkdirat(fd, "top", 0700), 0);
    int dir = openat(fd, "top", O_RDONLY | O_DIRECTORY);
    close(fd);
    // With a PATH_MAX of 4096 this is 20 + 5 = 25 levels, and the name grows to 3 + 25 * 201 =
    // 5028 bytes.
    const int levels = PATH_MAX / 200 + 5;
    for (int i = 0; i < levels; ++i) {
        ASSERT_EQ(mkdirat(dir, part.c_str(), 0700), 0);
        // The child is opened relative to its parent before the parent is closed, so no more than
        // two descriptors are held. Should this open fail, the next mkdirat, or the write after
        // the loop, fails its assertion.
        const int below = openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY);
        close(dir);
        dir = below;
        name += "/" + part;
    }
    const int f = openat(dir, "f", O_WRONLY | O_CREAT, 0600);
    ASSERT_EQ(write(f, "x /b/p\n", 7), 7);
    close(f);
    close(dir);
    // Guards the point of the test: with a shorter name the scan would pass without showing
    // anything about deep trees.
    ASSERT_GT(name.size(), size_t{PATH_MAX});
    const Outcome got =
        run(tool,
            {.args = {"scan", "-r", "top"}, .map = "/x=/b", .cwd = tree.dir()});
    EXPECT_EQ(got, (Outcome{hit(name + "/f:1:3", 1, "/b", "/b/p"), "", 1}));
    // The tree is taken down from the bottom, each directory relative to
    // the one above.
    for (int depth = levels; depth >= 0; --depth) {
        // Each round starts again at the root of the tree and steps down depth levels. The first
        // reaches the directory with f in it; the next stops one level higher and removes the
        // directory just emptied, and so on up to top, which stays behind empty.
        int at = open(tree.dir().c_str(), O_RDONLY | O_DIRECTORY);
        int next = openat(at, "top", O_RDONLY | O_DIRECTORY);
        close(at);
        at = next;
        for (int i = 0; i < depth; ++i) {
            next = openat(at, part.c_str(), O_RDONLY | O_DIRECTORY);
            close(at);
            at = next;
        }
        // f exists only at the deepest level, and there no child directory is left to remove. The
        // calls that find nothing fail without effect, so their results are not checked.
        unlinkat(at, "f", 0);
        unlinkat(at, part.c_str(), AT_REMOVEDIR);
        close(at);
    }
}

// Names with C1 controls, raw or in UTF-8, reach the terminal escaped:
// neither form of CSI stands in the report.
TEST(ScanNames, ControlsOfC1Escaped)
{
    // The literals are split because a hex escape takes in every hex digit after it: b and d are
    // such digits and would become part of the escape.
    const Tree tree({{"a\x9b"
                      "b",
                      "/b\n"},
                     {"c\xc2\x9b"
                      "d",
                      "/b\n"}});
    const Outcome got = run(
        tool, {.args = {"scan", "-r", "."}, .map = "/x=/b", .cwd = tree.dir()});
    EXPECT_EQ(got.status, 1);
    // One search covers both forms, since the UTF-8 form C2 9B ends in the same byte 9B.
    EXPECT_EQ(got.out.find('\x9b'), std::string::npos) << got.out;
    // The opening quote at position 0 shows that the name was quoted, and that the a file is
    // reported before the c file.
    EXPECT_EQ(got.out.find("\"./a"), 0U) << got.out;
}

// Blocks of the search meet occurrences at every offset: a file far larger
// than a block, hits on both sides of each block boundary.
TEST(ScanBlocks, HitsAcrossBlockBoundaries)
{
    std::string bytes;
    std::string expected;
    int line = 1;
    while (bytes.size() < (size_t{3} << 20)) {
        // Must be taken before bytes grows. A line is 4097 + column bytes long, so the columns
        // begin 1, 4, 3, and the starts of the hits keep shifting against any block size that is a
        // power of two.
        const size_t column = 1 + bytes.size() % 7;
        bytes += std::string(column - 1, ' ') +
                 "/b/p:" + std::string(4092, 'y') + "\n";
        // The colon after the prefix ends it, so the leaked text is the key alone and the long run
        // of y stays out of the report.
        expected +=
            hit("f:" + std::to_string(line++) + ":" + std::to_string(column), 1,
                "/b/p");
    }
    const Tree tree({Entry{"f", bytes}});
    EXPECT_EQ(
        run(tool, {.args = {"scan", "f"}, .map = "/x=/b/p", .cwd = tree.dir()}),
        (Outcome{expected, "", 1}));
}

// Whether a file is text or binary is known only at its end, or at its
// first NUL byte: many hits before a late NUL are all reported by offset.
TEST(ScanBlocks, ManyHitsBeforeALateNulByte)
{
    std::string bytes;
    std::string text_hits;
    std::string binary_hits;
    for (int i = 0; i < 5000; ++i) {
        binary_hits +=
            binary_hit("f:@" + std::to_string(bytes.size()), 1, "/b");
        text_hits += hit("f:" + std::to_string(i + 1) + ":1", 1, "/b");
        bytes += "/b\n";
    }
    // The same hits without a NUL byte, to show that the lines and columns are right when the file
    // turns out to be text.
    const Tree text({Entry{"f", bytes}});
    EXPECT_EQ(
        run(tool, {.args = {"scan", "f"}, .map = "/x=/b", .cwd = text.dir()}),
        (Outcome{text_hits, "", 1}));
    // The NUL stands 2 MiB after the last hit, so the tool must hold or redo 5000 findings until
    // it knows how to write them. One line number in the output would mean that it decided too
    // soon.
    const Tree binary({Entry{"f", bytes + std::string(1 << 21, 'x') + '\0'}});
    EXPECT_EQ(
        run(tool, {.args = {"scan", "f"}, .map = "/x=/b", .cwd = binary.dir()}),
        (Outcome{binary_hits, "", 1}));
}

// A plain model of the rule, a position at a time, against scan on random
// text over the bytes the rule treats apart.
Random rng(99);

// Draws from the one generator with its fixed seed, which random_text shares. A draw added or
// moved anywhere changes the maps and texts of all later rounds.
uint64_t below(uint64_t n)
{
    return rng.below(n);
}

// The alphabet has no NUL, so the files stay text and the model can count in lines and columns. It
// has no = or % either, so sources made from it need no escaping in a map.
std::string random_text(size_t n)
{
    return rng.text("//ab.- \n:\xe9\r", n);
}

// Gives the expected report up to the element and its prefix, one line a hit, in the form
// through_element produces. Sources must come without newlines, or the line count would go wrong.
std::string model(const std::vector<std::string> &sources,
                  const std::string &text)
{
    std::vector<std::string> keys;
    for (std::string s : sources) {
        while (!s.empty() && s.back() == '/')
            s.pop_back();
        // A source of slashes alone leaves an empty key. It is kept so that index i still stands
        // for element i + 1, and the search below skips it.
        keys.push_back(s);
    }
    // Tells for each position of the text whether an absolute or a relative prefix may begin
    // there, worked out once for all keys.
    const auto starts = path_starts(text);
    std::string out;
    size_t line = 1;
    size_t line_start = 0;
    for (size_t at = 0; at < text.size();) {
        // 0 means no element; otherwise the element's number counted from 1, as the report shows
        // it.
        size_t best = 0;
        // Runs through all keys without stopping at a match, so a later one overwrites an earlier:
        // with /b/p as element 1 and /b as element 2, the text /b/p gives 2.
        for (size_t i = 0; i < keys.size(); ++i) {
            const std::string &k = keys[i];
            // compare clamps its length at the end of the text, so a key longer than what is left
            // simply differs and no bounds check is needed.
            if (k.empty() || text.compare(at, k.size(), k) != 0)
                continue;
            // A prefix that reaches the end of the text is complete; otherwise the byte after it
            // must not continue a name, so /b does not match in /bc.
            const size_t end = at + k.size();
            if (end < text.size() &&
                model_name_byte(static_cast<unsigned char>(text[end])))
                continue;
            // Reading k[0] is fine here because empty keys were skipped above. The kind of the
            // key, not of the text, picks which of the two start rules applies.
            if (!(k[0] == '/' ? starts[at].absolute : starts[at].relative))
                continue;
            best = i + 1;
        }
        if (best == 0) {
            // Newlines are counted only while stepping over unmatched bytes. That is enough,
            // because no key contains one and a match therefore cannot jump over a line end.
            if (text[at] == '\n') {
                ++line;
                line_start = at + 1;
            }
            ++at;
            continue;
        }
        out += "f:" + std::to_string(line) + ":" +
               std::to_string(at - line_start + 1) + ": element " +
               std::to_string(best) + " \"" + keys[best - 1] + "\"\n";
        // Skips the matched key but not the rest of the path, so whether another hit may begin
        // further along is again up to starts. The key is not empty, so the loop moves on.
        at += keys[best - 1].size();
    }
    return out;
}

// The report lines cut after the element and its prefix: where and which
// is the rule; what follows, other tests show.
std::string through_element(const std::string &report)
{
    std::string out;
    for (size_t at = 0; at < report.size();) {
        // Relies on each report line ending in a newline, as the next line is taken to start one
        // byte after it.
        const size_t eol = report.find('\n', at);
        const std::string line = report.substr(at, eol - at);
        // Cuts f:1:1: element 1 "/b": text "/b/q": and its advice down to f:1:1: element 1 "/b",
        // the + 1 keeping the closing quote. On a line without that marker npos + 1 wraps to 0,
        // which leaves an empty line that the comparison then rejects.
        out += line.substr(0, line.find("\": text \"") + 1) + "\n";
        at = eol + 1;
    }
    return out;
}

TEST(ScanModel, RandomlyTheHitsOfAPlainModel)
{
    for (int round = 0; round < 150; ++round) {
        std::vector<std::string> sources;
        std::string map;
        // The number of elements is drawn once, in the initializer; a draw in the condition would
        // give a new bound on each pass.
        for (uint64_t i = 0, n = 1 + below(4); i < n; ++i) {
            std::string s = random_text(1 + below(4));
            // Maps of absolute prefixes alone take another way through
            // the search.
            if (round % 2 == 1)
                s.insert(0, "/");
            // A colon would split the element in two, and a newline would upset the model's line
            // count.
            std::erase_if(
                s, [](char c) { return c == ':' || c == '\n' || c == '\r'; });
            // An emptied source becomes "/", which still takes up a number in the map but has
            // nothing to look for.
            if (s.empty())
                s = "/";
            sources.push_back(s);
            // Sources "/a" and "b" give /r=/a:/r=b. All elements share one replacement, so the
            // element number alone tells them apart.
            map += (i > 0 ? ":" : "") + "/r="s + s;
        }
        // Every third round takes a long text, for many hits in one file; the short ones leave a
        // smaller failure to read.
        const std::string text = random_text(round % 3 == 0 ? 3000 : 200);
        const Tree tree({Entry{"f", text}});
        const Outcome got =
            run(tool, {.args = {"scan", "f"}, .map = map, .cwd = tree.dir()});
        const std::string expected = model(sources, text);
        // The map is printed with a mismatch, since the rounds are otherwise hard to tell apart.
        EXPECT_EQ(through_element(got.out), expected) << map;
        // A map whose every source is "/" names nothing to look for.
        const bool none = std::all_of(
            sources.begin(), sources.end(), [](const std::string &k) {
                return k.find_first_not_of('/') == std::string::npos;
            });
        // With nothing to look for the tool refuses with 2 and writes no findings, which agrees
        // with the empty string the model returns for such a map. Otherwise the status follows
        // from whether the model found a hit.
        EXPECT_EQ(got.status, none ? 2 : expected.empty() ? 0 : 1) << map;
    }
}

} // namespace

namespace {

// A reader that has gone ends the run quietly, as grep ends: killed by
// SIGPIPE as it came, else status 2 without a word.
TEST(ScanPipeline, ClosedOutputEndsAsGrepEnds)
{
    const Tree tree({{"f", "/b\n", ""}});
    // With false the signal kills the tool at its first write to the closed pipe; with true that
    // write fails with an error which the tool has to handle itself.
    for (const bool ignored : {false, true}) {
        Outcome o = run(tool, {.args = {"scan", "f"},
                               .map = "/x=/b",
                               .out = Stdout::CLOSED_PIPE,
                               .ignore_sigpipe = ignored,
                               .cwd = tree.dir()});
        // Killed by a signal, or ended at once by the thread whose write
        // failed, a process leaves valgrind the stacks of its threads to
        // report as possibly lost (a real fault is status 99).
        if (getenv("DIRWARP_VALGRIND") != nullptr)
            o.err.clear();
        // 128 + SIGPIPE is 141, the number a shell gives for a death by that signal. In both cases
        // stderr has to stay empty.
        EXPECT_EQ(o, (Outcome{"", "", ignored ? 2 : 128 + SIGPIPE}))
            << (ignored ? "SIGPIPE ignored" : "SIGPIPE as by default");
    }
}

// Options that cannot hold together are refused before a file is read.
TEST(ScanUsage, ConflictingOptions)
{
    // The type is spelled out because nested braces give the compiler nothing to deduce it from.
    for (const auto &[args, what] :
         std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"scan", "-l", "-c", "f"}, "scan takes one of -l and -c"},
             {{"scan", "f", "-q", "-l"}, "scan takes one of -q and -l"},
             {{"scan", "-l", "f", "--format=json"},
              "scan -l writes no findings: it takes no --format"},
             {{"scan", "--format", "sarif", "-c", "f"},
              "scan -c writes no findings: it takes no --format"}}) {
        // No file f is made for these runs, so a tool that tried its operand first could add a
        // message about it and fail the comparison.
        const Outcome o = run(tool, {.args = args, .map = "/x=/b"});
        EXPECT_EQ(o, (Outcome{"", usage_error(what), 2}));
    }
    // The same summary twice is one choice, and text is what it writes.
    const Tree tree({{"f", "/b\n", ""}});
    // Repeating -l and naming the default format both pass, so it is two different choices that
    // clash, not two options.
    EXPECT_EQ(run(tool, {.args = {"scan", "-l", "f", "-l", "--format=text"},
                         .map = "/x=/b",
                         .cwd = tree.dir()}),
              (Outcome{"f\n", "", 1}));
}

// "-" is standard input, wherever it stands, "--" included.
TEST(ScanStandardInput, ReadForADash)
{
    const Tree tree({{"f", "/b\n", ""}});
    // After "--" a word like -l is a file name, as the Shown table has it, but "-" keeps its
    // meaning. The input holds a hit at column 4, so -l lists it, under the name (standard input).
    EXPECT_EQ(run(tool, {.args = {"scan", "-l", "f", "--", "-"},
                         .map = "/x=/b",
                         .input = "at /b/q\n",
                         .cwd = tree.dir()}),
              (Outcome{"f\n(standard input)\n", "", 1}));
}

} // namespace
