// SPDX-License-Identifier: ISC
//
// dirwarp-map scan over what builds ship, made in each test by the real
// tools (gcc, objcopy, ar, dpkg-deb, tar, gzip, xz, zstd, Python's
// zipfile), each holding a known build path, with a twin made without it:
// the findings' member chains, kinds and leaked names as a JSON parser
// reads them, and the twin clean.  Then corrupt and hostile inputs: status
// 2 with the member named, the other files still scanned.

#include "cases.hpp"
#include "run.hpp"
#include "tree.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Runs the dirwarp-map program as a child process on files built on the spot and compares its
// report and exit status with what each case expects. In the table-driven tests sh() runs a case's
// script in a fresh Tree, scan_json() scans the result and passes the JSON through a Python script
// that flattens it to one line a record, and the test looks for its expected lines among those.
// Three tables (Artifact, Hostile, Verdict) each feed one TEST_P; the three plain tests read the
// tool's text output. The expectations rest on the exit status: 0 for nothing found, 1 for
// findings, 2 once there is any error. Tests share no files, as each makes its own Tree.
const char *const tool = DIRWARP_MAP;

// Runs script with sh in dir, with the test's own PATH; its outcome.
Outcome sh(const std::string &dir, const std::string &script,
           const std::string &input = "")
{
    // getenv gives null when PATH is unset, and appending a null pointer to a std::string is
    // undefined, hence the fallback below to the two standard directories.
    const char *path = getenv("PATH");
    // The outcome's status is that of the script's last command run. The scripts join their steps
    // with &&, so a step that fails ends the chain and its status reaches the caller's ASSERT.
    // HOME is the tree, so that a tool looking for settings in the home directory looks there and
    // not in the developer's; SOURCE_DATE_EPOCH fixes the build time for the tools that honour it.
    return run("/bin/sh",
               {.args = {"-c", script},
                .input = input,
                .env = {std::string("PATH=") +
                            (path != nullptr ? path : "/usr/bin:/bin"),
                        "HOME=" + dir, "SOURCE_DATE_EPOCH=0"},
                .cwd = dir});
}

// The JSON Lines of scan, read by Python's json module: a line a record,
// the tree's directory shown as T.
//   finding: PATH!MEMBER...|KIND|SECTION|LINE:COLUMN or @OFFSET|TEXT
//   error:   error|PATH!MEMBER...|MESSAGE
//   summary: summary|FILES|MEMBERS|FINDINGS|ERRORS
const char *const read_json = R"(
import json, sys
tree = sys.argv[1]
for line in sys.stdin:
    r = json.loads(line)
    path = '!'.join(r.get('path', [])).replace(tree, 'T')
    if r['type'] == 'finding':
        # Offsets in debug sections, package headers and whole files move
        # with the length of the tree's name: only those in other sections
        # are shown.
        where = ('%d:%d' % (r['line'], r['column']) if r['line'] is not None
                 else '@' if not r['section'] or
                     r['section'].startswith(('.debug', '.zdebug', 'rpm-'))
                 else '@%d' % r['offset'])
        assert r['hint'] and r['prefix'] == tree + '/b/p'
        print('|'.join([path, r['kind'], r['section'] or '', where,
                        r['text'].replace(tree, 'T')]))
    elif r['type'] == 'error':
        print('|'.join(['error', path, r['message']]))
    else:
        print('summary|%d|%d|%d|%d' % (r['files'], r['members'],
                                       r['findings'], r['errors']))
)";

// What one scan gave, kept apart from how the parser fared: status and err belong to the scan,
// while a failure of the Python step is reported inside scan_json() and does not reach the caller.
struct Scanned {
    std::vector<std::string> lines; // as read_json prints them
    // The scan's own exit status. A run with both findings and errors is expected to give 2, so 1
    // also says that nothing went wrong.
    int status;
    // The scan's standard error. Errors are expected here by file name as well as in the JSON,
    // which is how the Hostiles test can check both.
    std::string err;
};

// Runs two processes in turn: the scan, whose standard output is collected whole, then Python,
// which gets that output as its input. The names are relative to the tree, which is the scan's
// working directory, so the member chains begin with the bare name, such as leak.a!a.o, and
// expected lines need not know where the tree lies.
Scanned scan_json(const Tree &tree, const std::vector<std::string> &names,
                  const std::vector<std::string> &options = {})
{
    // Options go before the file names. Callers add only limits such as --max-size=1M; the format
    // is fixed here because read_json can read nothing else.
    std::vector<std::string> args{"scan", "--format=json"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), names.begin(), names.end());
    // The map is written NEW=OLD: /src is the replacement and the tree's b/p the build path to
    // look for. read_json asserts that each finding gives that same b/p as its prefix, so the two
    // must be changed together. The status is not checked here, since 0, 1 and 2 are each right
    // for some caller.
    const Outcome scanned = run(tool, {.args = args,
                                       .map = "/src=" + tree.dir() + "/b/p",
                                       .cwd = tree.dir()});
    const char *path = getenv("PATH");
    // python3 is found by env through PATH. With -c, Python's sys.argv[0] is "-c", so the tree's
    // directory arrives as sys.argv[1], where read_json takes it to replace the directory with T.
    const Outcome parsed = run(
        "/usr/bin/env", {.args = {"python3", "-c", read_json, tree.dir()},
                         .input = scanned.out,
                         .env = {std::string("PATH=") +
                                 (path != nullptr ? path : "/usr/bin:/bin")}});
    // EXPECT and not ASSERT, because an ASSERT macro returns without a value and so cannot stand
    // in a function that returns one. A line that is not JSON, a missing key or a failed assert in
    // read_json makes Python exit with a status other than 0 and shows up here, with its traceback
    // and the raw output.
    EXPECT_EQ(parsed.status, 0) << parsed.err << scanned.out;
    Scanned s{{}, scanned.status, scanned.err};
    // Splits the output at its newlines and drops them. Python's print ends each record with one,
    // which the loop relies on to move forward: for "a\nbc\n" it finds 1 and takes "a", goes on at
    // 2, finds 4 and takes "bc", and stops at 5, the size. An empty output gives no lines.
    for (size_t at = 0; at < parsed.out.size();) {
        const size_t eol = parsed.out.find('\n', at);
        s.lines.push_back(parsed.out.substr(at, eol - at));
        at = eol + 1;
    }
    return s;
}

// A C file whose object holds its path in .rodata and in its debug
// information; $1 the output, $2 more options.
const char *const compile =
    "mkdir -p b/p && printf '#include <stdio.h>\\nint main(void) { "
    "puts(__FILE__); return 0; }\\n' > b/p/a.c && "
    "cc() { gcc -g -O0 \"$PWD/b/p/a.c\" -c -o \"$@\"; } && "
    "twin() { gcc -g -O0 -ffile-prefix-map=$PWD/b/p=/src \"$PWD/b/p/a.c\" -c "
    "-o \"$@\"; } && ";

// One kind of build product, made twice by the same means: once with the build path in it and once
// with the path mapped to /src or written as /src. The pair tells a real finding from one the
// format itself would cause.
struct Artifact {
    // Shown in failure messages to tell which row of the table failed.
    const char *what;
    // Runs in the same shell after the compile text, so b/p/a.c exists and the functions cc and
    // twin can be called; the deb text, where a row puts it first, adds pkg and the two logs. The
    // working directory is the top of the tree, and leak and twin must end up relative to it.
    std::string script;                // makes leak and twin in the tree
    std::string leak;                  // the file with the build path
    std::string twin;                  // the same without it
    // Not the whole report: other findings may stand beside these, and their order is not checked.
    // An object built with -g, for one, holds the path in several places.
    std::vector<std::string> expected; // lines read_json prints, among others
};

// Adds nothing to the gtest base, which supplies GetParam(); there is no set-up or state shared
// between rows.
class Artifacts : public testing::TestWithParam<Artifact> {};

// Builds the pair, scans the leak and then the twin in a separate run, so that the twin's exit
// status speaks for it alone.
TEST_P(Artifacts, FoundInsideTwinClean)
{
    const Artifact &a = GetParam();
    const Tree tree({});
    // The compile text ends in "&& ", so the row's script runs only once the source is written.
    // Both parts have to go to one shell: functions defined in one sh() call would be gone in the
    // next.
    const Outcome made = sh(tree.dir(), compile + a.script);
    // Stops here when a tool is missing or fails. Scanning files that were not made would only add
    // misleading failures.
    ASSERT_EQ(made.status, 0) << made.err;
    const Scanned leak = scan_json(tree, {a.leak});
    // Exactly 1: a status of 2 would mean that some part could not be read, even if the expected
    // findings were there.
    EXPECT_EQ(leak.status, 1) << leak.err;
    // Each expected line must equal a whole line of the report, so a change in member chain, kind,
    // section, position or text fails the row. The full report is printed with the failure, for
    // comparison.
    for (const std::string &line : a.expected)
        EXPECT_NE(std::find(leak.lines.begin(), leak.lines.end(), line),
                  leak.lines.end())
            << a.what << ": " << line << "\namong\n"
            << testing::PrintToString(leak.lines);
    const Scanned twin = scan_json(tree, {a.twin});
    // Status 0 covers both halves of a clean result, no finding and no error, so the lines are
    // printed only to explain a failure.
    EXPECT_EQ(twin.status, 0)
        << a.what << twin.err << testing::PrintToString(twin.lines);
}

// The end of an expected line, to follow a member chain: "leak.a!a.o" + rodata is
// "leak.a!a.o|program-data|.rodata|@0|T/b/p/a.c". The offset is 0 because the string __FILE__
// gives is the only literal in the source, and so stands first in the object's .rodata.
const std::string rodata = "|program-data|.rodata|@0|T/b/p/a.c";
// Stops after the @ because read_json leaves out offsets in debug sections; a row adds "|" and the
// text it expects. The section .debug_line_str came with DWARF 5, so the rows that name it need a
// compiler that writes that version by default.
const std::string debug_line = "|debug-info|.debug_line_str|@";

// A package of the object and a log: $1 the compression, $2 the name,
// $3 the object.
const std::string deb =
    "pkg() { rm -rf pkg; mkdir -p pkg/DEBIAN pkg/usr/lib pkg/usr/share/p && "
    "printf 'Package: p\\nVersion: 1\\nArchitecture: all\\nMaintainer: m "
    "<m@example.org>\\nDescription: d\\n' > pkg/DEBIAN/control && "
    "cp \"$3\" pkg/usr/lib/p.o && cp \"$4\" pkg/usr/share/p/build.log && "
    "dpkg-deb --root-owner-group \"$1\" -b pkg \"$2\" >/dev/null; } && "
    "printf 'cd\\ngcc %s/b/p/a.c\\n' \"$PWD\" > leak.log && "
    "printf 'cd\\ngcc /src/a.c\\n' > twin.log && cc leak.o && twin twin.o && ";

// The readelf | grep steps make a row fail if the section was not really compressed, which would
// otherwise pass unnoticed. Columns count from 1: the log's second line is "gcc " and the path,
// hence 2:5, and "where = '" is nine characters, hence 1:10. In the linked program, @72 is where
// the runpath falls after the other strings in .dynstr, so it can move with the linker or C
// library. Clearing bytes 0x28 to 0x2f and 0x3c to 0x3f wipes the ELF header's section table
// offset, count and name index, which leaves "data" with no section.
INSTANTIATE_TEST_SUITE_P(
    Real, Artifacts,
    testing::Values(
        Artifact{"gcc -g -gz=zlib object",
                 "cc leak.o -gz=zlib && twin twin.o -gz=zlib && "
                 "readelf -t leak.o | grep -q ZLIB",
                 "leak.o",
                 "twin.o",
                 {"leak.o" + rodata, "leak.o" + debug_line + "|T/b/p/a.c"}},
        Artifact{"objcopy --compress-debug-sections=zstd",
                 "cc o && objcopy --compress-debug-sections=zstd o leak.o && "
                 "twin o && objcopy --compress-debug-sections=zstd o twin.o && "
                 "readelf -t leak.o | grep -q ZSTD",
                 "leak.o",
                 "twin.o",
                 {"leak.o" + rodata, "leak.o" + debug_line + "|T/b/p/a.c"}},
        Artifact{"gcc -gz=zlib-gnu, legacy .zdebug sections",
                 "cc leak.o -gz=zlib-gnu && twin twin.o -gz=zlib-gnu",
                 "leak.o",
                 "twin.o",
                 {"leak.o|debug-info|.zdebug_line_str|@|T/b/p/a.c"}},
        Artifact{
            "a linked program: DWARF unit, runpath",
            "cd b/p && gcc -g a.c -o ../../leak -Wl,-rpath,$PWD/lib && "
            "gcc -g a.c -o ../../twin -ffile-prefix-map=$PWD=/src && cd ../..",
            "leak",
            "twin",
            {"leak|runpath|.dynstr|@72|T/b/p/lib",
             "leak|debug-info|.debug_line_str|@|T/b/p"}},
        Artifact{
            "an ELF file without section headers, searched whole",
            "strip_headers() { python3 -c 'import sys\n"
            "d = bytearray(open(sys.argv[1], \"rb\").read())\n"
            "d[0x28:0x30] = bytes(8); d[0x3c:0x40] = bytes(4)\n"
            "open(sys.argv[2], \"wb\").write(d)' \"$1\" \"$2\"; } && "
            "gcc -O0 \"$PWD/b/p/a.c\" -o p && strip_headers p leak && "
            "gcc -O0 -ffile-prefix-map=$PWD/b/p=/src \"$PWD/b/p/a.c\" -o q && "
            "strip_headers q twin",
            "leak",
            "twin",
            {"leak|data||@|T/b/p/a.c"}},
        Artifact{"a static archive",
                 "cc a.o && ar rcs leak.a a.o && twin b.o && ar rcs twin.a b.o",
                 "leak.a",
                 "twin.a",
                 {"leak.a!a.o" + rodata}},
        Artifact{"dpkg-deb -Zxz",
                 deb + "pkg -Zxz leak.deb leak.o leak.log && "
                       "pkg -Zxz twin.deb twin.o twin.log",
                 "leak.deb",
                 "twin.deb",
                 {"leak.deb!data.tar.xz!./usr/lib/p.o" + rodata,
                  "leak.deb!data.tar.xz!./usr/share/p/build.log|text||2:5|T/b/"
                  "p/a.c"}},
        Artifact{"dpkg-deb -Zzstd",
                 deb + "pkg -Zzstd leak.deb leak.o leak.log && "
                       "pkg -Zzstd twin.deb twin.o twin.log",
                 "leak.deb",
                 "twin.deb",
                 {"leak.deb!data.tar.zst!./usr/lib/p.o" + rodata}},
        Artifact{"a wheel and a jar, deflated by Python's zipfile",
                 "python3 -c 'import sys, zipfile\n"
                 "for name, text in ((\"leak.whl\", sys.argv[1]), "
                 "(\"twin.whl\", \"/src\")):\n"
                 "    with zipfile.ZipFile(name, \"w\", zipfile.ZIP_DEFLATED) "
                 "as z:\n"
                 "        z.writestr(\"p/__init__.py\", \"# empty\\n\")\n"
                 "        z.writestr(\"p/_build.py\", \"where = "
                 "\\x27%s/x\\x27\\n\" % text)\n"
                 "        z.writestr(\"META-INF/MANIFEST.MF\", \"Built-By: "
                 "%s\\n\" % text)\n"
                 "' \"$PWD/b/p\" && cp leak.whl leak.jar",
                 "leak.whl",
                 "twin.whl",
                 {"leak.whl!p/_build.py|text||1:10|T/b/p/x",
                  "leak.whl!META-INF/MANIFEST.MF|text||1:11|T/b/p"}},
        Artifact{
            "tar.gz, tar.xz, tar.zst",
            deb + "mkdir d && cp leak.log d/ && tar czf leak.tar.gz d && "
                  "tar cJf leak.tar.xz d && tar --zstd -cf leak.tar.zst d && "
                  "tar cf - leak.tar.gz leak.tar.xz leak.tar.zst > leak.tar && "
                  "rm d/leak.log && cp twin.log d/ && tar czf twin.tar.gz d",
            "leak.tar",
            "twin.tar.gz",
            {"leak.tar!leak.tar.gz!d/leak.log|text||2:5|T/b/p/a.c",
             "leak.tar!leak.tar.xz!d/leak.log|text||2:5|T/b/p/a.c",
             "leak.tar!leak.tar.zst!d/leak.log|text||2:5|T/b/p/a.c"}},
        Artifact{"a .gz log",
                 deb + "gzip -k leak.log twin.log",
                 "leak.log.gz",
                 "twin.log.gz",
                 {"leak.log.gz!leak.log|text||2:5|T/b/p/a.c"}},
        Artifact{"an rpm from rpmbuild",
                 R"sh(rpm() {
  mkdir -p "$1" && printf '%s\n' "$2" > "$1/log"
  cat > "$1/p.rpmspec" <<EOF
Name: p
Version: 1
Release: 1
Summary: p
License: ISC
BuildArch: noarch
%description
p
%install
mkdir -p %{buildroot}/usr/share/p
cp $PWD/$1/log %{buildroot}/usr/share/p/build.log
%files
/usr/share/p/build.log
EOF
  rpmbuild --define "_topdir $PWD/$1/top" -bb "$1/p.rpmspec" >/dev/null 2>&1 &&
    cp "$1"/top/RPMS/noarch/*.rpm "$1.rpm"
} && rpm leak "built in $PWD/b/p/x" && rpm twin 'built in /src/x')sh",
                 "leak.rpm",
                 "twin.rpm",
                 {"leak.rpm!./usr/share/p/build.log|text||1:10|T/b/p/x"}},
        Artifact{"a package inside a tar",
                 deb + "pkg -Zxz leak.deb leak.o leak.log && "
                       "pkg -Zxz twin.deb twin.o twin.log && "
                       "tar cf leak.tar leak.deb && tar cf twin.tar twin.deb",
                 "leak.tar",
                 "twin.tar",
                 {"leak.tar!leak.deb!data.tar.xz!./usr/lib/p.o" + rodata}}),
    letters_name<testing::TestParamInfo<Artifact>>);

// A program's debug information names the unit and the attribute that
// holds the path.
TEST(ScanDwarf, UnitAndAttributeNamed)
{
    // Reads the default text output, not the JSON, because the origin in brackets and the
    // suggested compiler option are checked as a user would see them.
    const Tree tree({});
    // Compiles from inside b/p with the bare name a.c. The unit's name is then relative and the
    // build path gets into the debug information as the compilation directory, which is why the
    // text expected below has "a.c" and the directory apart. The section is compressed, so the
    // scan must also connect the attributes with the decompressed strings.
    ASSERT_EQ(sh(tree.dir(), std::string(compile) +
                                 "cd b/p && gcc -g -gz=zlib a.c -o ../../prog")
                  .status,
              0);
    const Outcome got = run(tool, {.args = {"scan", "prog"},
                                   .map = "/src=" + tree.dir() + "/b/p",
                                   .cwd = tree.dir()});
    EXPECT_EQ(got.status, 1);
    // No number is expected after the @, as the offset depends on the strings laid out before it.
    EXPECT_NE(got.out.find(":.debug_line_str@"), std::string::npos) << got.out;
    // Two users are named for one string: the unit's DW_AT_comp_dir and the line table's directory
    // list both refer to it in .debug_line_str. A report naming only the first one found would
    // fail here.
    EXPECT_NE(got.out.find("(cu \"a.c\" in \"" + tree.dir() +
                           "/b/p\", DW_AT_comp_dir, line-table directory): "),
              std::string::npos)
        << got.out;
    // The compiler's option is written OLD=NEW, the reverse of the NEW=OLD map handed to the scan,
    // so this also checks that the two sides are swapped in the hint.
    EXPECT_NE(got.out.find("-ffile-prefix-map=" + tree.dir() + "/b/p=/src"),
              std::string::npos)
        << got.out;
}

// However many directories hold files waiting to be read, and however
// deep, the walk keeps a few descriptors open: a wide tree and a deep one
// of 600 directories, each with a leak and an archive of it, scanned
// with 64 descriptors at most.
TEST(ScanDescriptors, ManyDirectoriesWithFewDescriptors)
{
    // A sanitizer's run-time opens descriptors of its own, and LeakSanitizer
    // has been seen to crash in its thread registry under so low a limit.
    if (sanitized)
        GTEST_SKIP() << "the descriptor limit leaves a sanitizer too few";
    // The wide tree has t/0 to t/599 side by side, which catches a walk that opens all the
    // directories it has listed. The deep one nests 600 levels, which catches a walk that holds a
    // descriptor for each level. Its longest path, t and 600 times /d, is 1201 characters, within
    // Linux's limit of 4096 for a path.
    for (const char *shape : {"wide", "deep"}) {
        const Tree tree({});
        // Makes one leaking file l and one archive of it, then copies both into each directory.
        // The shape is added after the closing quote of the Python program and so becomes its
        // sys.argv[1].
        const Outcome made =
            sh(tree.dir(),
               "printf 'x %s/b/p\\n' \"$PWD\" > l && tar czf a.tar.gz l && "
               "python3 -c 'import os, shutil, sys\n"
               "for i in range(600):\n"
               "    d = \"t/%d\" % i if sys.argv[1] == \"wide\" else "
               "\"t\" + \"/d\" * (i + 1)\n"
               "    os.makedirs(d)\n"
               "    for f in (\"l\", \"a.tar.gz\"):\n"
               "        shutil.copy(f, d)\n"
               "' " +
                   std::string(shape));
        ASSERT_EQ(made.status, 0) << made.err;
        // The limit is set in the shell and kept across exec, so it binds the scan and not this
        // test. The argument after the script becomes $0, which passes the tool's path without
        // quoting it into the script.
        const Outcome got =
            run("/bin/sh",
                {.args = {"-c", "ulimit -n 64 && exec \"$0\" scan -r t", tool},
                 .map = "/src=" + tree.dir() + "/b/p",
                 .cwd = tree.dir()});
        // The message is cut to 500 characters because a walk that runs out of descriptors could
        // complain about hundreds of files.
        EXPECT_EQ(got.status, 1) << shape << ": " << got.err.substr(0, 500);
        // A file that could not be opened would be reported here; an empty standard error shows
        // that none was skipped with a mere warning.
        EXPECT_EQ(got.err, "") << shape;
        // One line for each finding: 600 directories, each with l and with l inside a.tar.gz, make
        // 1200. An exact count also catches a file visited twice, and shows that the text form
        // prints no summary on standard output.
        EXPECT_EQ(std::count(got.out.begin(), got.out.end(), '\n'), 1200)
            << shape;
    }
}

// A file that must give an error, with the message expected for it. The messages are compared
// whole, and some of their wording comes from the libraries that decode the formats, so a library
// update can call for a change in the table.
struct Hostile {
    const char *what;
    std::string script; // makes bad, from a good leak.tar.gz and others
    // Relative to the tree. It also has to appear in the scan's standard error.
    std::string bad;
    // Extra options for the scan, here the limits on size and depth; with none the tool's own
    // limits apply.
    std::vector<std::string> options;
    // A complete line with its member chain, which says how far the scan got: t.gz alone when the
    // stream itself is bad, t.gz!t when the trouble lies in what it decodes to.
    std::string error; // the error line read_json prints
};

class Hostiles : public testing::TestWithParam<Hostile> {};

// The bad file between two good ones: an error naming the member, status
// 2, and the findings of the others still reported.
TEST_P(Hostiles, ErrorNamedOthersScanned)
{
    const Hostile &h = GetParam();
    const Tree tree({});
    // l and l2 have the same content, so a difference in their findings can only come from their
    // place before or after the bad file.
    const Outcome made =
        sh(tree.dir(), "mkdir -p b/p && printf 'x %s/b/p\\n' \"$PWD\" > l && "
                       "cp l l2 && " +
                           h.script);
    ASSERT_EQ(made.status, 0) << made.err;
    // The order matters: l shows that findings made before the error are kept, l2 that the scan
    // goes on after it.
    const Scanned s = scan_json(tree, {"l", h.bad, "l2"}, h.options);
    // The two good files leak, which alone would give 1; the error has to outrank them.
    EXPECT_EQ(s.status, 2);
    // The least a right report holds: l's finding, the error, l2's finding and the summary. It is
    // an ASSERT because front() and the index size() - 2 below need those lines to exist.
    ASSERT_GE(s.lines.size(), 4U) << testing::PrintToString(s.lines);
    // Column 3 because the line is "x " and then the path. Being first also shows that the files
    // are reported in the order given.
    EXPECT_EQ(s.lines.front(), "l|text||1:3|T/b/p") << h.what;
    // Searched for rather than expected at a fixed place, as a damaged archive may give further
    // lines before or after this one.
    EXPECT_NE(std::find(s.lines.begin(), s.lines.end(), h.error), s.lines.end())
        << h.what << ": " << h.error << "\namong\n"
        << testing::PrintToString(s.lines) << s.err;
    // The last line is the summary, so l2's finding is the one before it; with the least report of
    // four lines that is index 2.
    EXPECT_EQ(s.lines[s.lines.size() - 2], "l2|text||1:3|T/b/p") << h.what;
    EXPECT_NE(s.err.find(h.bad), std::string::npos) << s.err;
}

// A gzip stream ends in four bytes of CRC-32 and four of length, so d[-8] and d[-5] each damage
// the checksum and leave the data whole. Window sizes are powers of two: --long=31 is 2048 MiB and
// --long=26 is 64 MiB. The xz rows decode 40 MiB because their bound applies only after the first
// 32. For the million headers, the ELF header's count is set to 0, which sends the reader to
// section 0's size field, at shoff + 32, where 1 << 20 is written. Three gzip layers pass
// --max-depth=2.
INSTANTIATE_TEST_SUITE_P(
    Bad, Hostiles,
    testing::Values(
        Hostile{"truncated gz",
                "gzip -c l > g && head -c 20 g > t.gz",
                "t.gz",
                {},
                "error|t.gz|truncated gzip input"},
        Hostile{"truncated xz",
                "seq 100000 | xz > g && head -c 2000 g > t.xz",
                "t.xz",
                {},
                "error|t.xz|Lzma library error:  No progress is possible"},
        Hostile{
            "truncated zip",
            "python3 -c 'import zipfile\n"
            "with zipfile.ZipFile(\"z\", \"w\", zipfile.ZIP_DEFLATED) as z:\n"
            "    z.writestr(\"big.txt\", \"\".join(\"%d\\n\" % i for i in "
            "range(100000)))\n"
            "' && head -c 3000 z > t.zip",
            "t.zip",
            {},
            "error|t.zip!big.txt|ZIP decompression failed (-5)"},
        Hostile{"truncated deb",
                "mkdir -p pkg/DEBIAN pkg/usr && seq 100000 > pkg/usr/f && "
                "printf 'Package: p\\nVersion: 1\\nArchitecture: "
                "all\\nMaintainer: m "
                "<m@example.org>\\nDescription: d\\n' > pkg/DEBIAN/control && "
                "dpkg-deb -Zxz -b pkg p.deb >/dev/null && head -c 1500 p.deb > "
                "t.deb",
                "t.deb",
                {},
                "error|t.deb!data.tar.xz|truncated input"},
        Hostile{"a zip whose last member's signature is damaged",
                "python3 -c 'import zipfile\n"
                "with zipfile.ZipFile(\"z\", \"w\") as z:\n"
                "    z.writestr(\"a\", \"a\\n\")\n"
                "    z.writestr(\"b\", \"b\\n\")\n"
                "d = bytearray(open(\"z\", \"rb\").read())\n"
                "d[d.rfind(b\"PK\\3\\4\") + 2] = 0x33\n"
                "open(\"t.zip\", \"wb\").write(d)'",
                "t.zip",
                {},
                "error|t.zip|damaged member header"},
        Hostile{"an odc cpio whose second magic is damaged",
                "python3 -c 'def member(name, data):\n"
                "    return b\"070707%06o%06o%06o\" % (0, 1, 0o100644) + "
                "b\"0\" * 35 + b\"%06o%011o\" % (len(name) + 1, len(data)) "
                "+ name + b\"\\0\" + data\n"
                "open(\"t.cpio\", \"wb\").write(member(b\"a\", b\"a\\n\") + "
                "member(b\"b\", b\"b\\n\").replace(b\"070707\", b\"070708\") + "
                "member(b\"TRAILER!!!\", b\"\"))'",
                "t.cpio",
                {},
                "error|t.cpio|damaged member header"},
        Hostile{"a deb cut inside its last member header",
                "mkdir -p pkg/DEBIAN && printf 'Package: p\\nVersion: "
                "1\\nArchitecture: all\\nMaintainer: m "
                "<m@example.org>\\nDescription: d\\n' > pkg/DEBIAN/control && "
                "dpkg-deb -Zxz -b pkg p.deb >/dev/null && python3 -c 'd = "
                "open(\"p.deb\", \"rb\").read()\n"
                "open(\"t.deb\", \"wb\").write(d[:d.rfind(b\"data.tar\") + "
                "30])'",
                "t.deb",
                {},
                "error|t.deb|truncated member header"},
        Hostile{"a gzip whose CRC fails",
                "gzip -c l > g && python3 -c 'd = bytearray(open(\"g\", "
                "\"rb\").read()); d[-8] ^= 1; open(\"t.gz\", \"wb\").write(d)'",
                "t.gz",
                {},
                "error|t.gz|gzip checksum failed (CRC-32)"},
        Hostile{
            "a tar.gz whose CRC fails",
            "tar czf g l && python3 -c 'd = bytearray(open(\"g\", "
            "\"rb\").read()); d[-5] ^= 1; open(\"t.tgz\", \"wb\").write(d)'",
            "t.tgz",
            {},
            "error|t.tgz|gzip checksum failed (CRC-32)"},
        Hostile{"lzop's signature",
                "printf '\\211LZO\\0\\r\\n\\032\\n\\020\\060' > t.lzo",
                "t.lzo",
                {},
                "error|t.lzo|lzop compression needs an external program, "
                "which scan does not run"},
        Hostile{"lrzip's signature in gzip",
                "printf 'LRZI\\0\\006xxxxxxxxxx' | gzip > t.gz",
                "t.gz",
                {},
                "error|t.gz!t|lrzip compression needs an external program, "
                "which scan does not run"},
        Hostile{
            "grzip's signature in a tar",
            "printf 'GRZipII\\0\\002\\004:)x' > g.grz && tar cf t.tar g.grz",
            "t.tar",
            {},
            "error|t.tar!g.grz|grzip compression needs an external "
            "program, which scan does not run"},
        Hostile{"an ELF file with its section headers past the end",
                "printf 'int x = 1;\\n' > a.c && gcc -c a.c -o a.o && "
                "head -c 600 a.o > t.o",
                "t.o",
                {},
                "error|t.o|section headers past the end of the file"},
        // A line break in a section's name would forge a line of the
        // report: the name is quoted.
        Hostile{"a section name forging a finding",
                "printf 'int x = 1;\\n' > a.c && gcc -c a.c -o a.o && "
                "printf 'ZLIB\\0\\0\\0\\1\\0\\0\\0\\0xxxxxxxx' > z && "
                "objcopy --add-section \"$(printf '.zdebug_x\\nt.o:1:1: "
                "\\033[2J')\"=z a.o t.o",
                "t.o",
                {},
                "error|t.o|\".zdebug_x\\nt.o:1:1: \\033[2J\": bad zlib data: "
                "incorrect header check"},
        Hostile{"a zstd window past the memory bound",
                "printf 'x\\n' | zstd -q --long=31 > t.zst",
                "t.zst",
                {},
                "error|t.zst|zstd window of 2048 MiB, past the 32 MiB scan "
                "decodes within (written with --long or --ultra)"},
        // libarchive would take the second frame's 64 MiB.
        Hostile{"a later zstd frame's window past the memory bound",
                "(printf 'x\\n' | zstd -q; printf 'x\\n' | zstd -q "
                "--long=26) > t.zst",
                "t.zst",
                {},
                "error|t.zst|zstd window of 64 MiB, past the 32 MiB scan "
                "decodes within (written with --long or --ultra)"},
        // 40 MiB of zeros in a few kilobytes, a dictionary as large.
        Hostile{"an xz dictionary past the memory bound",
                "head -c 40M /dev/zero | xz -T1 --lzma2=dict=64MiB > t.xz",
                "t.xz",
                {},
                "error|t.xz!t|dictionary of 64 MiB, past the 32 MiB scan "
                "decodes within beyond the first 32 MiB decoded (written "
                "with -9 or a larger dictionary)"},
        Hostile{"threaded xz blocks whose dictionary passes the bound",
                "head -c 40M /dev/zero | xz -T2 --block-size=36MiB "
                "--lzma2=dict=64MiB > t.xz",
                "t.xz",
                {},
                "error|t.xz!t|dictionary of 36 MiB, past the 32 MiB scan "
                "decodes within beyond the first 32 MiB decoded (written "
                "with -9 or a larger dictionary)"},
        // Section 0 claims a million headers, each of which libelf would
        // keep a few hundred bytes for.
        Hostile{"an ELF file claiming a million section headers",
                "printf 'int x = 1;\\n' > a.c && gcc -c a.c -o a.o && "
                "python3 -c 'import struct\n"
                "b = bytearray(open(\"a.o\", \"rb\").read())\n"
                "shoff = struct.unpack_from(\"<Q\", b, 0x28)[0]\n"
                "struct.pack_into(\"<H\", b, 0x3c, 0)\n"
                "struct.pack_into(\"<Q\", b, shoff + 32, 1 << 20)\n"
                "open(\"t.o\", \"wb\").write(b)'",
                "t.o",
                {},
                "error|t.o|1048576 section headers, past the 65536 scan "
                "reads"},
        // libarchive would hold the name table whole, as long as it says.
        Hostile{"an ar name table past the memory bound",
                "python3 -c 'h = b\"//\".ljust(48) + b\"5242880\".ljust(10) "
                "+ b\"`\\n\"\n"
                "open(\"t.a\", \"wb\").write(b\"!<arch>\\n\" + h + b\"x\\n\" "
                "* 10)'",
                "t.a",
                {},
                "error|t.a|ar name table of 5242880 bytes, past the 4 MiB "
                "scan reads"},
        Hostile{
            "an rpm cut inside its headers",
            "head -c 200 /dev/zero > z && printf "
            "'\\355\\253\\356\\333\\3\\0\\0\\0' "
            "| cat - z | head -c 96 > t.rpm && printf "
            "'\\216\\255\\350\\1\\0\\0\\0\\0\\0\\0\\0\\1\\0\\1\\0\\0' >> t.rpm",
            "t.rpm",
            {},
            "error|t.rpm|rpm headers past 16 MiB, or cut short"},
        Hostile{"a bomb past --max-size",
                "yes | head -c 3000000 | gzip > t.gz",
                "t.gz",
                {"--max-size=1M"},
                "error|t.gz!t|expands past the size limit of 1048576 bytes "
                "(--max-size)"},
        Hostile{
            "nesting past the depth limit",
            "cp l n && for i in 1 2 3; do gzip n && mv n.gz n; done && mv n t",
            "t",
            {"--max-depth=2"},
            "error|t|archives nested deeper than the limit of 2 "
            "(--max-depth)"}),
    letters_name<testing::TestParamInfo<Hostile>>);

// A file whose whole report is of interest, clean or not. Unlike the other two tables, a row
// states its own exit status, may expect a note on standard error and may depend on a program that
// is not installed everywhere.
struct Verdict {
    const char *what;
    std::string script; // makes file in a tree holding b/p
    std::string file;
    // 1 where the path is to be found, 0 for the empty streams. No row expects 2: oddities such as
    // trailing data are to be read, not refused.
    int status;
    // Where a summary is listed it pins the counts too, in the order files, members, findings,
    // errors. In summary|1|4|2|0 for the sparse row, the four members are the two inner tars and
    // the file sp in each, with a finding in each sp.
    std::vector<std::string> lines; // among those read_json prints
    std::string err;                // on standard error, when not empty
    // The defaults here and below let a row end after lines. A row is filled by position, so one
    // that sets a later field must write out those before it, as in "", {}, "7z".
    std::vector<std::string> options = {};
    // Null means the row runs unconditionally, and a missing tool then fails it instead of
    // skipping it.
    const char *needs = nullptr; // a program the script runs, if not usual
};

// gtest finds this through the argument's namespace, so it must stay in the same one as Verdict.
// Without it gtest would print the struct as raw bytes, pointers included.
void PrintTo(const Verdict &v, std::ostream *os)
{
    *os << v.what;
}

// A fixture of its own because the parameter type is part of the base class.
class Verdicts : public testing::TestWithParam<Verdict> {};

// Every byte is read or the run says so: what only looks like an archive,
// what follows an archive's end and empty streams.
TEST_P(Verdicts, EveryByteRead)
{
    // Runs in three steps: skip if the needed program is absent, build the file, then scan it and
    // compare status, lines and, if asked for, standard error.
    const Verdict &v = GetParam();
    const Tree tree({});
    // The null test comes first, since needs is appended to a string after it. The look-up goes
    // through sh(), so it searches the same PATH as the script will.
    if (v.needs != nullptr &&
        sh(tree.dir(), std::string("command -v ") + v.needs).status != 0)
        GTEST_SKIP() << v.needs << " is not installed";
    // Defines leak, which prints "x ", the tree's directory and /b/p/y. The path therefore starts
    // at column 3 where it opens a text, and the final /y lies beyond the prefix, so the expected
    // T/b/p/y shows that the whole path is reported and not just the part that matched.
    const Outcome made =
        sh(tree.dir(), "mkdir -p b/p && leak() { printf 'x %s/b/p/y\\n' "
                       "\"$PWD\"; } && " +
                           v.script);
    ASSERT_EQ(made.status, 0) << made.err;
    const Scanned s = scan_json(tree, {v.file}, v.options);
    // Also catches a file read only in part: if the bytes holding the path were passed over, the
    // status would be 0 and not 1.
    EXPECT_EQ(s.status, v.status)
        << v.what << s.err << testing::PrintToString(s.lines);
    // Other lines may be present unless the row lists a summary, whose count of findings then
    // leaves no room for more.
    for (const std::string &line : v.lines)
        EXPECT_NE(std::find(s.lines.begin(), s.lines.end(), line),
                  s.lines.end())
            << v.what << ": " << line << "\namong\n"
            << testing::PrintToString(s.lines) << s.err;
    // A row that leaves err empty does not require a silent run; its standard error is only shown
    // when another check fails.
    if (!v.err.empty()) {
        // Matched as a part of the output. The row that uses it stops at an opening bracket, which
        // leaves the reason after it free to vary, and its status of 1 shows that such a note does
        // not count as an error.
        EXPECT_NE(s.err.find(v.err), std::string::npos) << v.what << s.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Read, Verdicts,
    testing::Values(
        Verdict{"zeros in gzip, taken for an empty tar",
                "(head -c 10000 /dev/zero; leak) | gzip > t.gz",
                "t.gz",
                1,
                {"t.gz!t|data||@|T/b/p/y", "summary|1|1|1|0"}},
        Verdict{"zeros in xz",
                "(head -c 1048576 /dev/zero; leak) | xz > t.xz",
                "t.xz",
                1,
                {"t.xz!t|data||@|T/b/p/y"}},
        Verdict{"a tar in LZMA Utils' .lzma, which has no magic word",
                "leak > l && tar cf - l | xz --format=lzma > t.tar.lzma",
                "t.tar.lzma",
                1,
                {"t.tar.lzma!l|text||1:3|T/b/p/y"}},
        Verdict{"a text in .lzma, its size in the header",
                "leak | python3 -c 'import lzma,sys; "
                "sys.stdout.buffer.write(lzma.compress(sys.stdin.buffer.read(),"
                " lzma.FORMAT_ALONE))' > t.lzma",
                "t.lzma",
                1,
                {"t.lzma!t|text||1:3|T/b/p/y"}},
        Verdict{"a text after a tar's end",
                "leak > l && tar cf t.tar l && leak >> t.tar",
                "t.tar",
                1,
                {"t.tar!l|text||1:3|T/b/p/y", "t.tar|data||@|T/b/p/y"}},
        Verdict{"a text after a compressed tar's end",
                "leak > l && (tar cf - l; leak) | zstd -q > t.tar.zst",
                "t.tar.zst",
                1,
                {"t.tar.zst!l|text||1:3|T/b/p/y", "t.tar.zst|data||@|T/b/p/y"}},
        Verdict{"two gzip members, the last one's size not the whole's",
                "(printf 'a\\n' | gzip; leak | gzip) > t.gz",
                "t.gz",
                1,
                {"t.gz!t|text||2:3|T/b/p/y", "summary|1|1|1|0"}},
        Verdict{"a text after a gzip stream",
                "(printf 'a\\n' | gzip; leak) > t.gz",
                "t.gz",
                1,
                {"t.gz|text||1:3|T/b/p/y"}},
        Verdict{"a comment after a zip's end record",
                "python3 -c 'import zipfile\n"
                "with zipfile.ZipFile(\"t.zip\", \"w\") as z:\n"
                "    z.writestr(\"a\", \"a\\n\")\n"
                "' && leak >> t.zip",
                "t.zip",
                1,
                {"t.zip|data||@|T/b/p/y", "summary|1|1|1|0"}},
        Verdict{"a binary cpio's magic before text, in gzip",
                "(printf '\\307\\161'; leak) | gzip > c.gz",
                "c.gz",
                1,
                {"c.gz|text||1:5|T/b/p/y"},
                "c.gz: not read as an archive ("},
        Verdict{"a binary cpio, in gzip",
                "leak > l && python3 -c 'import struct, sys\n"
                "def member(name, data, mode):\n"
                "    n = name.encode() + bytes(1 + (len(name) + 1) % 2)\n"
                "    return struct.pack(\"<13H\", 0o70707, 0, 1, mode, 0, 0, "
                "1, 0, 0, 0, len(name) + 1, 0, len(data)) + n + data + "
                "bytes(len(data) % 2)\n"
                "sys.stdout.buffer.write(member(\"l\", open(\"l\", "
                "\"rb\").read(), 0o100644) + member(\"TRAILER!!!\", b\"\", "
                "0))' | gzip > c.gz",
                "c.gz",
                1,
                {"c.gz!l|text||1:3|T/b/p/y"}},
        Verdict{"a sparse tar whose holes pass --max-size",
                "truncate -s 8M sp && leak | dd of=sp bs=1 seek=5000000 "
                "conv=notrunc status=none && tar --sparse -cf sp.tar sp && "
                "tar --sparse --format=pax -cf sp.pax.tar sp && "
                "tar cf t.tar sp.tar sp.pax.tar",
                "t.tar",
                1,
                {"t.tar!sp.tar!sp|data||@|T/b/p/y",
                 "t.tar!sp.pax.tar!sp|data||@|T/b/p/y", "summary|1|4|2|0"},
                "",
                {"--max-size=64K"}},
        Verdict{"an odc cpio padded to its block",
                "leak > l && python3 -c 'def member(name, data):\n"
                "    return b\"070707%06o%06o%06o\" % (0, 1, 0o100644) + "
                "b\"0\" * 35 + b\"%06o%011o\" % (len(name) + 1, len(data)) "
                "+ name + b\"\\0\" + data\n"
                "d = member(b\"l\", open(\"l\", \"rb\").read()) + "
                "member(b\"TRAILER!!!\", b\"\")\n"
                "open(\"t.cpio\", \"wb\").write(d + bytes(512 - len(d)))'",
                "t.cpio",
                1,
                {"t.cpio!l|text||1:3|T/b/p/y", "summary|1|1|1|0"}},
        Verdict{
            "an empty gzip", ": | gzip > e.gz", "e.gz", 0, {"summary|1|1|0|0"}},
        Verdict{"an empty xz", ": | xz > e.xz", "e.xz", 0, {"summary|1|1|0|0"}},
        Verdict{"an empty zstd",
                ": | zstd -q > e.zst",
                "e.zst",
                0,
                {"summary|1|1|0|0"}},
        Verdict{"an empty bzip2",
                ": | bzip2 > e.bz2",
                "e.bz2",
                0,
                {"summary|1|1|0|0"}},
        Verdict{"an rpm's description",
                "mkdir r && printf 'Name: p\\nVersion: 1\\nRelease: "
                "1\\nSummary: p\\nLicense: ISC\\nBuildArch: "
                "noarch\\n%%%%description\\nbuilt in %s/b/p/y\\n%%%%files\\n' "
                "\"$PWD\" > r/p.in && rpmbuild --define \"_topdir $PWD/r\" -bb "
                "r/p.in >/dev/null 2>&1 && cp r/RPMS/noarch/*.rpm t.rpm",
                "t.rpm",
                1,
                {"t.rpm|data|rpm-header|@|T/b/p/y", "summary|1|0|1|0"},
                "",
                {},
                "rpmbuild"},
        // Its content's size is known: the window is no more than that.
        Verdict{"zstd --long=31 of a file",
                "leak > l && zstd -q --long=31 l -o t.zst",
                "t.zst",
                1,
                {"t.zst!t|text||1:3|T/b/p/y"}},
        Verdict{"a 7z, read at the offsets it asks for",
                "leak > l && 7z a -bd -bso0 t.7z l",
                "t.7z",
                1,
                {"t.7z!l|text||1:3|T/b/p/y", "summary|1|1|1|0"},
                "",
                {},
                "7z"},
        // Its entry is typed a FIFO, and has a name of none.
        Verdict{"a 7z made from a pipe",
                "leak | 7z a -bd -bso0 -si t.7z",
                "t.7z",
                1,
                {"t.7z!|text||1:3|T/b/p/y", "summary|1|1|1|0"},
                "",
                {},
                "7z"},
        Verdict{"a 7z inside a tar.gz, copied to be read",
                "leak > l && 7z a -bd -bso0 s.7z l && tar czf t.tgz s.7z",
                "t.tgz",
                1,
                {"t.tgz!s.7z!l|text||1:3|T/b/p/y", "summary|1|2|1|0"},
                "",
                {},
                "7z"},
        Verdict{"a xar",
                "leak > l && bsdtar --format xar -cf t.xar l",
                "t.xar",
                1,
                {"t.xar!l|text||1:3|T/b/p/y", "summary|1|1|1|0"},
                "",
                {},
                "bsdtar"},
        Verdict{"a symbolic link's target in a tar.xz",
                "ln -s \"$PWD/b/p/y\" sl && tar cJf t.tar.xz sl",
                "t.tar.xz",
                1,
                {"t.tar.xz!sl|data|symlink|@0|T/b/p/y", "summary|1|0|1|0"}},
        Verdict{"a symbolic link's target in a cpio",
                "ln -s \"$PWD/b/p/y\" sl && echo sl | cpio -o -H newc "
                "--quiet > t.cpio",
                "t.cpio",
                1,
                {"t.cpio!sl|data|symlink|@0|T/b/p/y", "summary|1|0|1|0"},
                "",
                {},
                "cpio"},
        Verdict{"a hard link's name in a tar",
                "python3 -c 'import io, os, sys, tarfile\n"
                "with tarfile.open(\"t.tar\", \"w\") as t:\n"
                "    a = tarfile.TarInfo(\"a\")\n"
                "    t.addfile(a, io.BytesIO())\n"
                "    h = tarfile.TarInfo(\"h\")\n"
                "    h.type = tarfile.LNKTYPE\n"
                "    h.linkname = os.getcwd() + \"/b/p/y\"\n"
                "    t.addfile(h)'",
                "t.tar",
                1,
                {"t.tar!h|data|hardlink|@0|T/b/p/y", "summary|1|1|1|0"}},
        Verdict{
            "a zip's comment",
            "python3 -c 'import os, zipfile\n"
            "with zipfile.ZipFile(\"t.zip\", \"w\") as z:\n"
            "    z.comment = (\"built in %s/b/p/y\" % os.getcwd()).encode()\n"
            "    z.writestr(\"a\", \"a\\n\")'",
            "t.zip",
            1,
            {"t.zip|data||@|T/b/p/y", "summary|1|1|1|0"}},
        // What APK signing puts between the members and the directory.
        Verdict{"an APK's signing block, aligned by zeros",
                "leak > l && python3 -c 'import struct, zipfile\n"
                "with zipfile.ZipFile(\"z\", \"w\") as z:\n"
                "    z.write(\"l\")\n"
                "d = open(\"z\", \"rb\").read()\n"
                "c = d.rfind(b\"PK\\1\\2\")\n"
                "pairs = struct.pack(\"<QI\", 12, 0x7109871a) + bytes(8)\n"
                "size = struct.pack(\"<Q\", len(pairs) + 24)\n"
                "block = size + pairs + size + b\"APK Sig Block 42\"\n"
                "e = bytearray(d[c:])\n"
                "e[-6:-2] = struct.pack(\"<I\", c + 100 + len(block))\n"
                "open(\"t.apk\", \"wb\").write(d[:c] + bytes(100) + block + "
                "e)'",
                "t.apk",
                1,
                {"t.apk!l|text||1:3|T/b/p/y", "summary|1|1|1|0"}},
        // A stub before a zip: the zip's offsets from its own start, or
        // (zip -A) from the file's.
        Verdict{
            "a self-extracting zip, a program before it",
            "(leak; seq 2000) > l && zip -q z.zip l && printf 'int main(void) "
            "{ return 0; }' | gcc -x c - -o stub && cat stub z.zip > t",
            "t",
            1,
            {"t!l|text||1:3|T/b/p/y", "summary|1|1|1|0"},
            "",
            {},
            "zip"},
        Verdict{
            "a self-extracting zip adjusted by zip -A",
            "(leak; seq 2000) > l && zip -q z.zip l && printf 'int main(void) "
            "{ return 0; }' | gcc -x c - -o stub && cat stub z.zip > t && zip "
            "-qA t",
            "t",
            1,
            {"t!l|text||1:3|T/b/p/y", "summary|1|1|1|0"},
            "",
            {},
            "zip"},
        // A shell self-extractor or an executable jar: a script, then the
        // zip it runs.
        Verdict{"a self-extracting zip, a script before it",
                "(leak; seq 2000) > l && zip -q z.zip l && (printf "
                "'#!/bin/sh\\nexec unzip \"$0\"\\n'; cat z.zip) > t",
                "t",
                1,
                {"t!l|text||1:3|T/b/p/y", "summary|1|1|1|0"},
                "",
                {},
                "zip"},
        Verdict{"a Windows self-extractor",
                "(leak; seq 2000) > l && zip -q z.zip l && python3 -c 'import "
                "struct, sys\n"
                "stub = bytearray(512)\n"
                "stub[0:2] = b\"MZ\"\n"
                "stub[0x3c:0x40] = struct.pack(\"<I\", 0x80)\n"
                "stub[0x80:0x84] = b\"PE\\0\\0\"\n"
                "sys.stdout.buffer.write(bytes(stub) + open(\"z.zip\", "
                "\"rb\").read())' > t.exe",
                "t.exe",
                1,
                {"t.exe!l|text||1:3|T/b/p/y", "summary|1|1|1|0"},
                "",
                {},
                "zip"},
        // Text that begins with a format's magic word, not its header.
        Verdict{"text beginning LZIP",
                "(echo 'LZIP is a compressor'; leak) > t",
                "t",
                1,
                {"t|text||2:3|T/b/p/y", "summary|1|0|1|0"}},
        Verdict{"text beginning with xz's magic",
                "(printf '\\3757zXZ\\0 is xz\\n'; leak) > t",
                "t",
                1,
                {"t|data||@|T/b/p/y", "summary|1|0|1|0"}},
        Verdict{"an empty gzip in a tar",
                ": | gzip > e.gz && leak > l && tar cf t.tar e.gz l",
                "t.tar",
                1,
                {"t.tar!l|text||1:3|T/b/p/y", "summary|1|3|1|0"}}),
    letters_name<testing::TestParamInfo<Verdict>>);

// Content only a program reads: the program is not run, though one of
// its name comes first in PATH, nor any other (strace, where installed,
// sees a single execve: the scan's own).
TEST(ScanExternal, NoProgramRun)
{
    const Tree tree({});
    const std::string script =
        "mkdir -p bin b/p && for p in lzop lrzip grzip; do "
        "printf '#!/bin/sh\\ntouch \"%s/ran\"\\n' \"$PWD\" > bin/$p && "
        "chmod +x bin/$p; done && "
        "printf '\\211LZO\\0\\r\\n\\032\\n\\020\\060\\040\\240x' | gzip > t.gz "
        "&& export PATH=\"$PWD/bin:$PATH\" && "
        "BUILD_PATH_PREFIX_MAP=/src=$PWD/b/p \"$0\" scan t.gz; echo \"$?\"; "
        "test ! -e ran && if command -v strace >/dev/null; then "
        "BUILD_PATH_PREFIX_MAP=/src=$PWD/b/p strace -f -qq -e trace=execve "
        "-o trace \"$0\" scan t.gz 2>/dev/null; grep -c execve trace; fi";
    const char *path = getenv("PATH");
    // The tool's path is passed as $0. The caller's PATH is still needed behind the tree's bin, as
    // the script calls gzip, chmod and others by name.
    const Outcome got =
        run("/bin/sh", {.args = {"-c", script, tool},
                        .env = {std::string("PATH=") +
                                (path != nullptr ? path : "/usr/bin:/bin")},
                        .cwd = tree.dir()});
    EXPECT_EQ(got.status, 0) << got.err << got.out;
    // Comes from the first scan only, as the one under strace has its standard error thrown away.
    // The content is named t, the file's name without .gz.
    EXPECT_NE(got.err.find("t.gz!t: lzop compression needs an external "
                           "program, which scan does not run"),
              std::string::npos)
        << got.err;
    // The 2 is the scan's status, for content it could not read. The 1 follows only where strace
    // is installed and stands for the start of the scan itself; any program it started would raise
    // that number.
    EXPECT_TRUE(got.out == "2\n" || got.out == "2\n1\n") << got.out;
}

} // namespace
