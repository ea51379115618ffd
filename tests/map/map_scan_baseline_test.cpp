// SPDX-License-Identifier: ISC
//
// Baselines end to end: a run's findings written, one file changed, the
// next run judged against them (exactly one new and one absent finding,
// the stale entry and the element that matched nothing named), the
// reasons kept when the baseline is written again, and what is wrong
// with a baseline file said before anything is read.

#include "run.hpp"
#include "scan_ci_support.hpp"
#include "tree.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char *const tool = DIRWARP_MAP;

using namespace std::string_literals;

// Element 2 is in no file.
const std::string map = "/s=/b/p:/t=/other";

Outcome scan(const Tree &tree, std::vector<std::string> args)
{
    args.insert(args.begin(), "scan");
    return run(tool, {.args = args, .map = map, .cwd = tree.dir()});
}

const std::string head = R"({"dirwarp-map-baseline":1})"
                         "\n";

std::string entry(const std::string &path, const std::string &kind,
                  const std::string &text, int count,
                  const std::string &reason = "")
{
    return R"({"path":[)" + path + R"(],"kind":")" + kind +
           R"(","prefix":"/b/p","text":")" + text + R"(","count":)" +
           std::to_string(count) + R"(,"reason":")" + reason + "\"}\n";
}

const std::string warnings =
    "dirwarp-map: warning: baseline entry matches nothing any more: "
    "d/a.txt: text \"/b/p/x\" of \"/b/p\"\n"
    "dirwarp-map: warning: element 2 \"/other\" matched nothing\n";

const std::string text_hint = "a file written by the build: have it write "
                              "the installed path, or replace the prefix "
                              "with dirwarp-map rewrite (/s=/b/p)";

TEST(ScanBaseline, RoundTrip)
{
    const Tree tree(
        {{"d/a.txt", "/b/p/x\n/b/p/y /b/p/y\n"}, {"d/b.bin", "\0/b/p/q\0"s}});
    // Sorted by path, then kind and text; identical findings counted.
    const Outcome written =
        scan(tree, {"-r", "d", "-q", "--write-baseline=base"});
    EXPECT_EQ(written, (Outcome{"", "", 1}));
    const std::string base = head + entry(R"("d/a.txt")", "text", "/b/p/x", 1) +
                             entry(R"("d/a.txt")", "text", "/b/p/y", 2) +
                             entry(R"("d/b.bin")", "data", "/b/p/q", 1);
    ASSERT_EQ(tree.read("base"), base);

    // The project gives a reason; one name in one file changes.
    const Tree &t = tree;
    ASSERT_EQ(
        run("/bin/sh",
            {.args = {"-c",
                      "sed -i '/b\\/p\\/q/s/\"reason\":\"\"/\"reason\":\""
                      "upstream bug 7\"/' base && printf '/b/p/z\\n/b/p/y "
                      "/b/p/y\\n' > d/a.txt"},
             .env = {"PATH=/usr/bin:/bin"},
             .cwd = t.dir()})
            .status,
        0);

    // Text: the new finding alone, the summary and what matched nothing.
    EXPECT_EQ(scan(tree, {"-r", "d", "--baseline", "base", "--summary"}),
              (Outcome{"d/a.txt:1:1: element 1 \"/b/p\": text \"/b/p/z\": " +
                           text_hint + "\n",
                       "2 files, 0 members: 4 findings (1 new, 3 unchanged, 1 "
                       "absent), 0 errors\n" +
                           warnings,
                       1}));

    // JSON Lines: each finding's state, then the absent entry.
    const Outcome judged =
        scan(tree, {"-r", "d", "--format=json", "--baseline=base"});
    EXPECT_EQ(judged.status, 1);
    EXPECT_EQ(judged.err, warnings);
    std::vector<std::string> states;
    for (size_t at = judged.out.find(R"("baseline":")");
         at != std::string::npos;
         at = judged.out.find(R"("baseline":")", at + 1))
        states.push_back(judged.out.substr(
            at + 12, judged.out.find('"', at + 12) - at - 12));
    EXPECT_EQ(states, (std::vector<std::string>{"new", "unchanged", "unchanged",
                                                "unchanged"}));
    EXPECT_NE(judged.out.find(
                  R"({"type":"absent","path":["d/a.txt"],"kind":"text",)"
                  R"("prefix":"/b/p","text":"/b/p/x","count":1,"stale":true,)"
                  R"("reason":""})"
                  "\n"),
              std::string::npos)
        << judged.out;

    // SARIF: each result's state, the absent entry a result of its own,
    // the same fingerprint for a finding and the entry it matched.
    const Outcome sarif =
        scan(tree, {"-r", "d", "--format=sarif", "--baseline=base"});
    EXPECT_EQ(sarif.status, 1);
    EXPECT_EQ(python_with(R"(
import json, sys
res = json.load(sys.stdin)['runs'][0]['results']
print(' '.join(r['baselineState'] + ':' + r['locations'][0]['physicalLocation']
               ['artifactLocation']['uri'] for r in res))
fp = [r['partialFingerprints']['dirwarpFinding/v1'] for r in res]
assert fp[1] == fp[2] and len(set(fp)) == 4, fp
print(res[-1]['level'], res[-1]['properties'])
)",
                          sarif.out),
              (Outcome{"new:d/a.txt unchanged:d/a.txt unchanged:d/a.txt "
                       "unchanged:d/b.bin absent:d/a.txt\n"
                       "note {'count': 1, 'stale': True}\n",
                       "", 0}));

    // Written again: the new finding in, the absent one out, the reason
    // kept; then nothing is new, and only --fail-on=any fails.
    EXPECT_EQ(scan(tree, {"-r", "d", "-q", "--write-baseline=base"}).status, 1);
    EXPECT_EQ(tree.read("base"),
              head + entry(R"("d/a.txt")", "text", "/b/p/y", 2) +
                  entry(R"("d/a.txt")", "text", "/b/p/z", 1) +
                  entry(R"("d/b.bin")", "data", "/b/p/q", 1, "upstream bug 7"));
    const std::string unmatched =
        "dirwarp-map: warning: element 2 \"/other\" matched nothing\n";
    EXPECT_EQ(scan(tree, {"-r", "d", "--baseline=base"}),
              (Outcome{"", unmatched, 0}));
    EXPECT_EQ(scan(tree, {"-r", "d", "--baseline=base", "--fail-on=any", "-q"}),
              (Outcome{"", unmatched, 1}));
    EXPECT_EQ(scan(tree, {"-r", "d", "--baseline=base", "--fail-on=new", "-c"}),
              (Outcome{"d/a.txt:0\nd/b.bin:0\n", unmatched, 0}));
}

// A member's chain and an ELF section are part of where; a line is not,
// so a finding that moves down a file stays the same one.
TEST(ScanBaseline, KeyHasNoLine)
{
    const Tree tree({Entry{"a.txt", "/b/p/x\n"}});
    ASSERT_EQ(scan(tree, {"a.txt", "-q", "--write-baseline=base"}).status, 1);
    ASSERT_EQ(
        run("/bin/sh", {.args = {"-c", "printf '\\n\\n  /b/p/x\\n' > a.txt"},
                        .env = {"PATH=/usr/bin:/bin"},
                        .cwd = tree.dir()})
            .status,
        0);
    EXPECT_EQ(
        scan(tree, {"a.txt", "--baseline=base"}),
        (Outcome{"",
                 "dirwarp-map: warning: element 2 \"/other\" matched nothing\n",
                 0}));
}

// Killed while the baseline is written (at its fchmod, by strace where
// installed): the file was unnamed, nothing is left beside the old one.
TEST(ScanBaseline, KilledWhileWrittenLeavesNothing)
{
    const Tree tree({Entry{"a.txt", "/b/p/x\n"}, Entry{"base", "old\n"}});
    if (run("/bin/sh", {.args = {"-c", "command -v strace"},
                        .env = {"PATH=/usr/bin:/bin"}})
            .status != 0)
        GTEST_SKIP() << "strace is not installed";
    const Outcome killed = run(
        "/bin/sh",
        {.args = {"-c", "strace -f -qq -o /dev/null -e trace=fchmod -e "
                        "inject=fchmod:signal=SIGKILL \"$tool\" scan a.txt -q "
                        "--write-baseline=base; ls -A; cat base"},
         .map = map,
         .env = {"PATH=/usr/bin:/bin", std::string("tool=") + tool},
         .cwd = tree.dir()});
    EXPECT_EQ(killed.out, "a.txt\nbase\nold\n") << killed.err;
}

struct BadBaseline {
    const char *what;
    std::string bytes;
    std::string err;
};

// A baseline that cannot be used stops the run before a file is read,
// status 2, naming the file and the line.
TEST(ScanBaseline, BadFilesRefused)
{
    for (
        const BadBaseline &c : {
            BadBaseline{"empty", "",
                        "dirwarp-map: cannot read the baseline: base:1: not a "
                        "baseline: it begins {\"dirwarp-map-baseline\":1}\n"},
            BadBaseline{"another file", "{\"x\":1}\n",
                        "dirwarp-map: cannot read the baseline: base:1: not a "
                        "baseline: it begins {\"dirwarp-map-baseline\":1}\n"},
            BadBaseline{"not JSON", head + "{\"path\":[\"a\"],\n",
                        "dirwarp-map: cannot read the baseline: base:2: "
                        "unexpected end at byte 15\n"},
            BadBaseline{
                "unknown kind",
                head + R"({"path":["a"],"kind":"k","prefix":"/b","text":"/b"})"
                       "\n",
                "dirwarp-map: cannot read the baseline: base:2: no "
                "known \"kind\"\n"},
            BadBaseline{
                "count 0",
                head +
                    R"({"path":["a"],"kind":"text","prefix":"/b","text":"/b","count":0})"
                    "\n",
                "dirwarp-map: cannot read the baseline: base:2: a "
                "\"count\" that is not a whole number from 1\n"},
        }) {
        const Tree tree({{"base", c.bytes}, {"a.txt", "/b/p/x\n"}});
        EXPECT_EQ(scan(tree, {"a.txt", "--baseline=base"}),
                  (Outcome{"", c.err, 2}))
            << c.what;
    }
    const Tree none({Entry{"a.txt", "/b/p/x\n"}});
    EXPECT_EQ(scan(none, {"a.txt", "--baseline=nope"}),
              (Outcome{"",
                       "dirwarp-map: cannot read the baseline: nope: No such "
                       "file or directory\n",
                       2}));
}

} // namespace

namespace {

// With GITHUB_STEP_SUMMARY set, the run's Markdown summary appended to
// what the file held: the counts (with a baseline, new, unchanged and
// absent too), the files with findings, the stale entries; names with
// Markdown's punctuation escaped.
TEST(ScanStepSummary, MarkdownAppended)
{
    const Tree tree(
        {{"a_*b|.txt", "/b/p/1\n"},
         {"sum.md", "before\n"},
         {"base",
          R"({"dirwarp-map-baseline":1})"
          "\n"
          R"j({"path":["[x](y)"],"kind":"data","prefix":"/b/p","text":"/b/p/q"})j"
          "\n"}});
    const Outcome got =
        run(tool, {.args = {"scan", "a_*b|.txt", "-q", "--baseline=base"},
                   .map = "/s=/b/p",
                   .env = {"GITHUB_STEP_SUMMARY=sum.md"},
                   .cwd = tree.dir()});
    EXPECT_EQ(got.status, 1) << got.err;
    EXPECT_EQ(
        tree.read("sum.md"),
        "before\n"
        "### dirwarp-map scan\n\n"
        "| files | members | findings | errors | new | unchanged | "
        "absent |\n"
        "|---:|---:|---:|---:|---:|---:|---:|\n"
        "| 1 | 0 | 1 | 0 | 1 | 0 | 1 |\n\n"
        "Findings in:\n\n"
        "- a\\_\\*b\\|\\.txt: 1 finding\n\n"
        "Stale baseline entry: \\[x\\]\\(y\\)\\: data \\\"\\/b\\/p\\/q\\\" "
        "of \\\"\\/b\\/p\\\"\n\n");
    // Unset: nothing written anywhere.
    const Outcome unset = run(tool, {.args = {"scan", "a_*b|.txt", "-q"},
                                     .map = "/s=/b/p",
                                     .cwd = tree.dir()});
    EXPECT_EQ(unset, (Outcome{"", "", 1}));
}

} // namespace
