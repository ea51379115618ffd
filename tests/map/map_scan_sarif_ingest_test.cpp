// SPDX-License-Identifier: ISC
//
// scan's SARIF of a tree of real artifacts (programs built by gcc -g, a
// .deb built by dpkg-deb holding one, text) as the SARIF multitool takes
// it: valid against the 2.1.0 schema and passing the rules GitHub's
// ingestion applies.  The multitool comes from npm into the build tree's
// cache once; without npm or its registry the test is skipped, saying so.

#include "run.hpp"
#include "scan_ci_support.hpp"
#include "tree.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

const char *const tool = DIRWARP_MAP;

// Where npm installs the multitool, and its program there.
const std::string cache = DIRWARP_TEST_CACHE "/sarif-multitool";
const std::string multitool =
    cache + "/node_modules/@microsoft/sarif-multitool-linux/Sarif.Multitool";

// The multitool installed if it is not yet; "" or why it cannot be.
std::string install_multitool()
{
    if (sh_in(".", "test -f '" + multitool + "'").status != 0) {
        const Outcome got = sh_in(
            ".", "mkdir -p '" + cache + "' && npm install --prefix '" + cache +
                     "' --no-audit --no-fund --loglevel=error "
                     "--fetch-retries=1 --fetch-timeout=60000 "
                     "@microsoft/sarif-multitool 2>&1");
        if (got.status != 0)
            return "npm could not install @microsoft/sarif-multitool (is the "
                   "registry reachable?): " +
                   got.out;
    }
    // npm may leave its package's install script unrun, which makes the
    // program executable.
    if (sh_in(".", "chmod u+x '" + multitool + "'").status != 0)
        return "no " + multitool;
    return "";
}

// The tree: a program with debug information, a .deb holding it, a text
// file and a tar archive with a text member, all leaking $PWD/b.
const char *const build =
    "mkdir -p b t/pkg/DEBIAN t/pkg/usr/bin && "
    "printf '#include <stdio.h>\\nint main(void) { puts(__FILE__); return 0; "
    "}\\n' > b/m.c && (cd b && gcc -g m.c -o ../t/prog) && "
    "cp t/prog t/pkg/usr/bin/ && "
    "printf 'Package: p\\nVersion: 1\\nArchitecture: amd64\\nMaintainer: m "
    "<m@example.org>\\nDescription: d\\n' > t/pkg/DEBIAN/control && "
    "dpkg-deb --root-owner-group -b t/pkg 't/p 1.deb' >/dev/null && "
    "rm -r t/pkg && mkdir t/doc && printf 'built in %s/b\\n' \"$PWD\" > "
    "t/doc/notes.txt && tar cf t/doc/a.tar -C t/doc notes.txt";

// What the log must hold for GitHub beyond what the rules check: a URI on
// every result, relative to the base, and no offset in a region but one
// from the file's start.
const char *const check_log = R"(
import json, sys
log = json.load(sys.stdin)
run = log['runs'][0]
assert run['originalUriBaseIds']['SRCROOT']['uri'].startswith('file:///')
kinds = set()
for r in run['results']:
    loc = r['locations'][0]['physicalLocation']
    art = loc['artifactLocation']
    assert art['uriBaseId'] == 'SRCROOT' and not art['uri'].startswith('/'), r
    if 'section' in r.get('properties', {}):
        assert 'region' not in loc, r
    kinds.add((art['uri'], r['ruleId']))
    assert r['partialFingerprints']['dirwarpFinding/v1']
for want in [('prog', 'debug-info'), ('p%201.deb', 'debug-info'),
             ('doc/notes.txt', 'text'), ('doc/a.tar', 'text')]:
    assert want in kinds, (want, sorted(kinds))
print('ok')
)";

// The multitool's own log: no error among its results, and its run
// successful.
const char *const check_validation = R"(
import json, sys
log = json.load(sys.stdin)
run = log['runs'][0]
errors = [r['ruleId'] + ': ' + r['message'].get('text', str(r['message']))
          for r in run.get('results', []) if r.get('level') == 'error']
assert not errors, errors
assert all(i.get('executionSuccessful') for i in run['invocations']), run
print('ok')
)";

TEST(ScanSarifIngest, MultitoolWithGithubRules)
{
    if (!have({"gcc", "dpkg-deb", "tar", "python3"}))
        GTEST_SKIP() << "gcc, dpkg-deb, tar or python3 missing";
    if (!have({"npm"}))
        GTEST_SKIP() << "npm missing: the SARIF multitool cannot be had";
    const Tree tree({});
    const Outcome built = sh_in(tree.dir(), build);
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    const Outcome scanned = run(
        tool, {.args = {"scan", "--format=sarif", "--uri-base=t", "-r", "t"},
               .map = "/src=" + tree.dir() + "/b",
               .cwd = tree.dir()});
    ASSERT_EQ(scanned.status, 1) << scanned.err;
    EXPECT_EQ(scanned.err, "");
    EXPECT_EQ(python_with(check_log, scanned.out), (Outcome{"ok\n", "", 0}))
        << scanned.out;

    const std::string why = install_multitool();
    if (!why.empty())
        GTEST_SKIP() << why;
    const Outcome saved = run("/bin/sh", {.args = {"-c", "cat > scan.sarif"},
                                          .input = scanned.out,
                                          .cwd = tree.dir()});
    ASSERT_EQ(saved.status, 0);
    const Outcome validated =
        sh_in(tree.dir(),
              "'" + multitool +
                  "' validate --rule-kind 'Gh;Sarif' --output checked.sarif "
                  "--log 'ForceOverwrite;PrettyPrint' \"$PWD/scan.sarif\" && "
                  "echo '--- log' && cat checked.sarif",
              {"DOTNET_CLI_TELEMETRY_OPTOUT=1",
               "DOTNET_SYSTEM_GLOBALIZATION_INVARIANT=1"});
    ASSERT_EQ(validated.status, 0) << validated.err;
    const size_t log_at = validated.out.find("--- log\n");
    ASSERT_NE(log_at, std::string::npos) << validated.out;
    EXPECT_EQ(python_with(check_validation, validated.out.substr(log_at + 8)),
              (Outcome{"ok\n", "", 0}))
        << validated.out;
}

} // namespace
