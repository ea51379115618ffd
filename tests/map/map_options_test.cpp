// SPDX-License-Identifier: ISC
//
// map_options_test.cpp - dirwarp-map's options placed after the operands:
// the same output and status as before them, for every verb that takes
// options so, and a preview that changes nothing wherever its option
// stands.

#include "cases.hpp"
#include "map_tool.hpp"
#include "tree.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char *const tool = DIRWARP_MAP;

// Files with one occurrence of /b each, in d/ too.
const std::vector<Entry> files = {
    {"f", "at /b/q\n", ""}, {"d/g", "/b/r\n", ""}, {"d/h.pc", "p=/b\n", ""}};

struct Placed {
    const char *what;
    std::vector<std::string> first; // the verb, its options, its operands
    std::vector<std::string> after; // the same, the options last
    std::string input;              // standard input
};

class OptionsAfter : public testing::TestWithParam<Placed> {};

// Each run in a tree of its own, so that a run that rewrote a file would
// show in the next.
Outcome run_in_tree(const std::vector<std::string> &args,
                    const std::string &input, std::vector<std::string> &left)
{
    const Tree tree(files);
    const Outcome o =
        run(tool,
            {.args = args, .map = "/x=/b", .input = input, .cwd = tree.dir()});
    for (const Entry &e : files)
        left.push_back(tree.read(e.name));
    return o;
}

TEST_P(OptionsAfter, AsBefore)
{
    const Placed &p = GetParam();
    std::vector<std::string> left_first;
    std::vector<std::string> left_after;
    const Outcome first = run_in_tree(p.first, p.input, left_first);
    EXPECT_EQ(run_in_tree(p.after, p.input, left_after), first);
    EXPECT_EQ(left_after, left_first);
    // Not a usage error taken for both.
    EXPECT_NE(first.status, 2) << first;
}

INSTANTIATE_TEST_SUITE_P(
    EveryVerb, OptionsAfter,
    testing::Values(
        Placed{"scan -l", {"scan", "-l", "f"}, {"scan", "f", "-l"}, ""},
        Placed{"scan -c", {"scan", "-c", "f"}, {"scan", "f", "-c"}, ""},
        Placed{"scan -q", {"scan", "-q", "f"}, {"scan", "f", "-q"}, ""},
        Placed{"scan -r between operands",
               {"scan", "-r", "f", "d"},
               {"scan", "f", "-r", "d"},
               ""},
        Placed{"scan -e and --format with separate values",
               {"scan", "-e", "/b", "--format", "json", "f"},
               {"scan", "f", "-e", "/b", "--format", "json"},
               ""},
        Placed{"scan --no-unpack --max-size --max-depth",
               {"scan", "--no-unpack", "--max-size=1K", "--max-depth=2", "f"},
               {"scan", "f", "--no-unpack", "--max-size=1K", "--max-depth=2"},
               ""},
        Placed{"scan standard input",
               {"scan", "-e", "/b", "-", "f"},
               {"scan", "-", "f", "-e/b"},
               "in /b/z\n"},
        Placed{"scan -l -0 --exclude --include --exclude-dir --shard",
               {"scan", "-l", "-0", "--exclude=g", "--include", "*", "-r",
                "--exclude-dir=x", "--shard=1/1", "f", "d"},
               {"scan", "f", "d", "-l", "-0", "--exclude=g", "--include", "*",
                "-r", "--exclude-dir=x", "--shard=1/1"},
               ""},
        Placed{"scan --files-from --null",
               {"scan", "--files-from", "-", "--null", "-l"},
               {"scan", "-l", "--files-from", "-", "--null"},
               std::string("f\0d/g\0", 6)},
        Placed{"rewrite --diff",
               {"rewrite", "--diff", "f"},
               {"rewrite", "f", "--diff"},
               ""},
        Placed{"rewrite --dry-run -r",
               {"rewrite", "--dry-run", "-r", "d"},
               {"rewrite", "d", "--dry-run", "-r"},
               ""},
        Placed{"rewrite --force",
               {"rewrite", "--force", "f"},
               {"rewrite", "f", "--force"},
               ""},
        Placed{"flags",
               {"flags", "--format=json", "--kind", "macro", "gcc"},
               {"flags", "gcc", "--format=json", "--kind", "macro"},
               ""},
        Placed{"flags --strict",
               {"flags", "--strict", "clang"},
               {"flags", "clang", "--strict"},
               ""},
        Placed{"check", {"check", "--", "-"}, {"check", "-", "--"}, "/x=/b\n"},
        Placed{"export",
               {"export", "--format=json"},
               {"export", "--format", "json"},
               ""}),
    case_name<testing::TestParamInfo<Placed>>);

// Verbs whose operands may begin with "-" keep their options first: what
// follows the first operand is an operand too.
TEST(OptionsFirst, WhereOperandsMayBeginWithADash)
{
    EXPECT_EQ(run(tool, {.args = {"apply", "/b/q", "--paths"}, .map = "/x=/b"}),
              (Outcome{"/x/q\n--paths\n", "", 0}));
    EXPECT_EQ(run(tool, {.args = {"add", "-y", "/c", "--empty", "/d"},
                         .map = "/x=/b"}),
              (Outcome{"/x=/b:-y=/c:--empty=/d\n", "", 0}));
    EXPECT_EQ(run(tool, {.args = {"from-flags", "-ffile-prefix-map=/b=/x",
                                  "--compiler=gcc"}}),
              (Outcome{"/x=/b\n", "", 0}));
}

// A preview changes nothing, its option before or after the file.
TEST(Preview, ChangesNothingWhereverItsOptionStands)
{
    for (const std::vector<std::string> &args :
         std::vector<std::vector<std::string>>{
             {"rewrite", "--diff", "f"},
             {"rewrite", "f", "--diff"},
             {"rewrite", "--dry-run", "f", "d/h.pc"},
             {"rewrite", "f", "d/h.pc", "--dry-run"},
             {"rewrite", "-r", "d", "--dry-run"}}) {
        const Tree tree(files);
        const Outcome o =
            run(tool, {.args = args, .map = "/x=/b", .cwd = tree.dir()});
        EXPECT_EQ(o.status, 1) << o;
        EXPECT_EQ(tree.read("f"), "at /b/q\n") << args.back();
        EXPECT_EQ(tree.read("d/h.pc"), "p=/b\n") << args.back();
        EXPECT_EQ(tree.read("d/g"), "/b/r\n") << args.back();
    }
}

} // namespace

namespace {

// An option refused after the files is refused before any of them is
// read or written.
TEST(Refused, BeforeAnyFileIsTouched)
{
    for (const std::vector<std::string> &args :
         std::vector<std::vector<std::string>>{{"rewrite", "f", "--dif"},
                                               {"rewrite", "f", "-rl"},
                                               {"rewrite", "f", "--diff=1"}}) {
        const Tree tree(files);
        const Outcome o =
            run(tool, {.args = args, .map = "/x=/b", .cwd = tree.dir()});
        EXPECT_EQ(o, (Outcome{"",
                              usage_error("unknown option '" + args[2] +
                                          "' for rewrite"),
                              2}));
        EXPECT_EQ(tree.read("f"), "at /b/q\n") << args[2];
    }
}

} // namespace

namespace {

// "-" is standard input where a verb reads files: rewrite filters it to
// standard output as it does without a FILE, and takes it alone.
TEST(DashOperand, StandardInputForRewrite)
{
    const Call filter{.args = {"rewrite"}, .map = "/x=/b", .input = "/b/q\n"};
    Call dash = filter;
    dash.args.emplace_back("-");
    EXPECT_EQ(run(tool, dash), run(tool, filter));
    EXPECT_EQ(
        run(tool, dash),
        (Outcome{"/x/q\n", "replaced 1 occurrence in standard input\n", 0}));
    const Tree tree(files);
    EXPECT_EQ(
        run(tool,
            {.args = {"rewrite", "f", "-"}, .map = "/x=/b", .cwd = tree.dir()}),
        (Outcome{"",
                 usage_error("rewrite takes - alone: standard input to "
                             "standard output"),
                 2}));
    EXPECT_EQ(tree.read("f"), "at /b/q\n");
}

} // namespace
