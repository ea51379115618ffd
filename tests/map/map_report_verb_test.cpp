// SPDX-License-Identifier: ISC
//
// The report verb end to end: the JSON Lines reports of a scan's shards
// joined give the summary and the SARIF results of one scan of all the
// files, and the text; a report cut short or not scan's is refused.

#include "run.hpp"
#include "scan_ci_support.hpp"
#include "tree.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char *const tool = DIRWARP_MAP;

using namespace std::string_literals;

const std::string map = "/s=/b/p";

Outcome map_tool(const Tree &tree, std::vector<std::string> args)
{
    return run(tool, {.args = std::move(args), .map = map, .cwd = tree.dir()});
}

// Enough files that each shard has some: text, binary, a tar member.
std::vector<Entry> files()
{
    std::vector<Entry> e;
    for (int i = 0; i < 12; ++i)
        e.push_back({"d/f" + std::to_string(i) + ".txt",
                     "x /b/p/" + std::to_string(i) + "\n/b/p/y\n"});
    e.push_back({"d/bin", "\0/b/p/q\0"s});
    e.push_back({"d/m", "in /b/p/m\n"});
    return e;
}

// The SARIF results of a log, sorted, as Python dumps them.
const char *const sorted_results = R"(
import json, sys
run = json.load(sys.stdin)['runs'][0]
for r in sorted(json.dumps(r, sort_keys=True) for r in run['results']):
    print(r)
print(run['invocations'][0]['executionSuccessful'])
)";

TEST(ReportVerb, ShardsJoinedAsOneRun)
{
    const Tree tree(files());
    ASSERT_EQ(sh_in(tree.dir(), "tar cf d/a.tar -C d m && rm d/m").status, 0);
    std::vector<std::string> shards;
    for (int k = 1; k <= 3; ++k) {
        const std::string name = "s" + std::to_string(k) + ".json";
        const Outcome shard =
            map_tool(tree, {"scan", "-r", "d", "--format=json",
                            "--shard=" + std::to_string(k) + "/3"});
        ASSERT_EQ(run("/bin/sh", {.args = {"-c", "cat > " + name},
                                  .input = shard.out,
                                  .cwd = tree.dir()})
                      .status,
                  0);
        EXPECT_NE(shard.out.find(R"("type":"finding")"), std::string::npos)
            << "shard " << k << " has no finding: " << shard.out;
        shards.push_back(name);
    }
    const auto report = [&](const std::string &format) {
        std::vector<std::string> args{"report", "--format=" + format};
        args.insert(args.end(), shards.begin(), shards.end());
        return map_tool(tree, args);
    };

    // The summary: the same last line as one run's.
    const Outcome whole_json =
        map_tool(tree, {"scan", "-r", "d", "--format=json"});
    const Outcome joined_json = report("json");
    EXPECT_EQ(joined_json.status, 1);
    const auto last_line = [](const std::string &s) {
        return s.substr(s.rfind('\n', s.size() - 2) + 1);
    };
    EXPECT_EQ(
        last_line(joined_json.out),
        R"({"type":"summary","files":14,"members":1,"findings":26,"errors":0})"
        "\n");
    EXPECT_EQ(last_line(joined_json.out), last_line(whole_json.out));

    // The SARIF results: the same set.
    const Outcome whole_sarif =
        map_tool(tree, {"scan", "-r", "d", "--format=sarif"});
    const Outcome joined_sarif = report("sarif");
    EXPECT_EQ(joined_sarif.status, 1);
    const Outcome want = python_with(sorted_results, whole_sarif.out);
    ASSERT_EQ(want.status, 0) << want.err;
    EXPECT_EQ(python_with(sorted_results, joined_sarif.out), want);

    // Text: the same lines in the shards' order, the hints once at the end
    // when asked for.
    const Outcome text = map_tool(tree, {"report", "--hints=once", shards[0]});
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.err, "");
    EXPECT_NE(text.out.find("\nhint: element 1 \"/b/p\", text: "),
              std::string::npos)
        << text.out;
}

struct BadReport {
    const char *what;
    std::string bytes;
    std::string err;
};

TEST(ReportVerb, ReportsNotWholeRefused)
{
    const std::string finding =
        R"({"type":"finding","path":["f"],"line":1,"column":1,"offset":0,)"
        R"("section":null,"kind":"text","element":1,"prefix":"/b","replacement":"/s","text":"/b/x","hint":"h"})";
    for (
        const BadReport &c : {
            BadReport{"cut short", finding + "\n",
                      "r: no summary line at its end: the report is cut "
                      "short\n"},
            BadReport{
                "no newline at its end",
                R"({"type":"summary","files":1,"members":0,"findings":0,"errors":0})",
                "r: no summary line at its end: the report is cut "
                "short\n"},
            BadReport{"not JSON", "{\n", "r:1: unexpected end at byte 2\n"},
            BadReport{"another type",
                      R"({"type":"x"})"
                      "\n",
                      "r:1: not a line of scan's JSON report\n"},
            BadReport{
                "no kind",
                R"({"type":"finding","path":["f"],"offset":0,"prefix":"/b","text":"/b"})"
                "\n",
                "r:1: no \"kind\" as scan writes it\n"},
        }) {
        const Tree tree({Entry{"r", c.bytes}});
        EXPECT_EQ(map_tool(tree, {"report", "r"}), (Outcome{"", c.err, 2}))
            << c.what;
    }
    const Tree none({});
    EXPECT_EQ(map_tool(none, {"report", "nope"}),
              (Outcome{"", "nope: No such file or directory\n", 2}));
    EXPECT_EQ(map_tool(none, {"report"}).status, 2);
}

} // namespace
