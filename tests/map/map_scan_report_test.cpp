// SPDX-License-Identifier: ISC
//
// scan's reports for CI: JSON Lines byte for byte and as Python's json
// module reads them, and the SARIF log checked field by field by Python.

#include "run.hpp"
#include "tree.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Feeds small made files to scan and checks the machine-readable reports it writes for other
// programs. The tests share one constant table of files, and each lays it out in a Tree of its
// own. The first compares the output byte for byte; the other two pipe it into a Python script
// whose assertions decide, and take "ok" with an empty stderr as success. The exit status is
// checked beside each report: 1 for findings alone, 2 once an operand has failed.
const char *const tool = DIRWARP_MAP;

using namespace std::string_literals;

// The script goes in through -c, which leaves standard input free to carry the report. PATH is
// passed on so that env can find python3; the null check is needed because building a string from
// a null pointer is undefined.
Outcome python(const std::string &script, const std::string &input)
{
    const char *path = getenv("PATH");
    return run(
        "/usr/bin/env",
        {.args = {"python3", "-c", script},
         .input = input,
         .env = {"PATH="s + (path != nullptr ? path : "/usr/bin:/bin")}});
}

// The s suffix on bin's content keeps its NUL bytes, where a plain literal would end at the first.
// The last two names are one letter in two encodings, the lone byte E9 and the UTF-8 pair C3 A9,
// so a report that mixes them up is caught.
const std::vector<Entry> files{
    {"t", "x\n  /b/p/q.c:1\n"},
    {"bin", "\0\0/b/p\0"s},
    {"e\xe9", "\"/b/p/\xc2\x9b\"\n"},
    {"e\xc3\xa9", "\"/b/p/\xc2\x9b\"\n"},
};

TEST(ScanJson, LinesByteForByte)
{
    const Tree tree(files);
    const Outcome got =
        run(tool, {.args = {"scan", "--format=json", "t", "bin", "nope"},
                   .map = "/s=/b/p",
                   .cwd = tree.dir()});
    const std::string common =
        R"j("kind":"text","element":1,"prefix":"/b/p","replacement":"/s",)j";
    EXPECT_EQ(
        got.out,
        R"j({"type":"finding","path":["t"],"line":2,"column":3,"offset":4,"section":null,)j" +
            common +
            R"j("text":"/b/p/q.c","hint":"a file written by the build: have it write the installed path, or replace the prefix with dirwarp-map rewrite (/s=/b/p)"})j"
            "\n"
            R"j({"type":"finding","path":["bin"],"line":null,"column":null,"offset":2,"section":null,"kind":"data","element":1,"prefix":"/b/p","replacement":"/s","text":"/b/p","hint":"find the step that wrote the file and give it the prefix map (BUILD_PATH_PREFIX_MAP, or its own option) (/s=/b/p)"})j"
            "\n"
            R"j({"type":"error","path":["nope"],"message":"No such file or directory"})j"
            "\n"
            R"j({"type":"summary","files":2,"members":0,"findings":2,"errors":1})j"
            "\n");
    EXPECT_EQ(got.status, 2);
}

// Names and leaked text that are not plain: each line still JSON, the C1
// controls as \u escapes, and a byte that is not UTF-8 as a lone surrogate
// that gives the byte back, never as the character of its number, which a
// name in UTF-8 gives too.
TEST(ScanJson, ParsedByPython)
{
    const Tree tree(files);
    const Outcome got = run(tool, {.args = {"scan", "--format=json", "-e",
                                            "/b/p", "e\xe9", "e\xc3\xa9"},
                                   .cwd = tree.dir()});
    EXPECT_EQ(got.status, 1);
    // The raw string leaves the escapes for Python to decode. Its surrogateescape scheme maps a
    // stray byte to U+DC00 plus the byte, so E9 becomes U+DCE9 and encodes back to E9. With -e in
    // place of a map a finding has no element number or replacement.
    const Outcome read = python(R"(
import json, sys
lines = [json.loads(l) for l in sys.stdin]
stray, utf8 = lines[0], lines[1]
assert stray['path'] == ['e\udce9'], stray
assert stray['path'][0].encode('utf-8', 'surrogateescape') == b'e\xe9'
assert utf8['path'] == ['e\u00e9'], utf8
for f in stray, utf8:
    assert f['text'] == '/b/p/\u009b', f
    assert f['element'] is None and f['replacement'] is None, f
assert lines[-1] == {'type': 'summary', 'files': 2, 'members': 0,
                     'findings': 2, 'errors': 0}, lines[-1]
print('ok')
)",
                                got.out);
    EXPECT_EQ(read, (Outcome{"ok\n", "", 0})) << got.out;
}

TEST(ScanSarif, FieldsForCodeScanning)
{
    const Tree tree(files);
    // Packing t before bin fixes the order of the member findings that the script expects.
    const Outcome made = run("/bin/sh", {.args = {"-c", "tar czf a.tgz t bin"},
                                         .env = {"PATH=/usr/bin:/bin"},
                                         .cwd = tree.dir()});
    ASSERT_EQ(made.status, 0) << made.err;
    const Outcome got =
        run(tool, {.args = {"scan", "--format=sarif", "t", "a.tgz", "nope"},
                   .map = "/s=/b/p",
                   .cwd = tree.dir()});
    EXPECT_EQ(got.status, 2);
    // The order of the rules matters because ruleIndex counts from 0 into them: a text finding
    // must carry 0 and a data finding 1.
    const Outcome read = python(R"(
import json, sys
log = json.load(sys.stdin)
assert log['version'] == '2.1.0' and 'sarif' in log['$schema']
run = log['runs'][0]
driver = run['tool']['driver']
assert driver['name'] == 'dirwarp-map'
rules = [r['id'] for r in driver['rules']]
assert rules == ['text', 'data', 'debug-info', 'program-data', 'symbol',
                 'runpath', 'dynstr', 'comment', 'lto'], rules
assert all(r['help']['text'] and r['shortDescription']['text']
           for r in driver['rules'])
assert 'artifacts' not in run
assert driver['informationUri'].startswith(('https:', 'file:'))
for r in driver['rules']:
    assert r['fullDescription']['text'].startswith(r['shortDescription']['text'])
res = run['results']
assert [r['ruleId'] for r in res] == ['text', 'text', 'data'], res
for r in res:
    assert r['level'] == 'error' and r['message']['text']
    assert driver['rules'][r['ruleIndex']]['id'] == r['ruleId']
    assert len(r['partialFingerprints']['dirwarpFinding/v1']) == 16
    assert 'baselineState' not in r
loc = [r['locations'][0] for r in res]
# A member's finding lies in the outer file, its chain the logical
# location; its place in the member is no region of the file.
assert loc[0] == {'physicalLocation': {'artifactLocation': {'uri': 't'},
                  'region': {'startLine': 2, 'startColumn': 3}}}, loc[0]
assert loc[1] == {'physicalLocation': {'artifactLocation': {'uri': 'a.tgz'}},
                  'logicalLocations': [{'name': 't',
                                        'fullyQualifiedName': 't'}]}, loc[1]
assert res[1]['properties'] == {'members': ['t'], 'line': 2, 'column': 3}
assert loc[2]['physicalLocation'] == {'artifactLocation': {'uri': 'a.tgz'}}
assert res[2]['properties'] == {'members': ['bin'], 'offset': 2}
inv = run['invocations'][0]
assert inv['executionSuccessful'] is False
assert 'nope' in inv['toolExecutionNotifications'][0]['message']['text']
print('ok')
)",
                                got.out);
    EXPECT_EQ(read, (Outcome{"ok\n", "", 0})) << got.out;
}

} // namespace
