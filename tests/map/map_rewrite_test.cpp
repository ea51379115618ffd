// SPDX-License-Identifier: ISC
//
// dirwarp-map rewrite run as a process: standard input to standard output,
// files replaced in place (or left as they were), a full disk, and rewrite
// replacing exactly what scan reports.

#include "cases.hpp"
#include "map_tool.hpp"
#include "random.hpp"
#include "tree.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Fixed at compile time by the DIRWARP_MAP macro. The terminal test at the end also puts it
// unquoted into a shell command line, so the path must hold nothing that a shell would split or
// expand.
const char *const tool = DIRWARP_MAP;

using namespace std::string_literals;

// With no FILE among the arguments, the tool rewrites standard input to standard output. Tests
// take the returned Call and change its streams or environment before running it.
Call filter(std::string map, std::string input)
{
    return {
        .args = {"rewrite"}, .map = std::move(map), .input = std::move(input)};
}

// The summary for standard input. The plural goes by n == 1 alone, so zero reads "replaced 0
// occurrences", which is expected even when the input is empty.
std::string replaced(int n)
{
    return "replaced " + std::to_string(n) + " occurrence" +
           (n == 1 ? "" : "s") + " in standard input\n";
}

INSTANTIATE_TEST_SUITE_P(
    RewriteFilter, MapTool,
    testing::Values(
        Case{"both sides of a prefix",
             filter("/x=/b/p-1.2",
                    "-I/b/p-1.2/include \"/b/p-1.2\" /b/p-1.2.3 /b/p-1.20\r\n"
                    "file:///b/p-1.2"),
             {"-I/x/include \"/x\" /b/p-1.2.3 /b/p-1.20\r\nfile:///x",
              replaced(3), 0}},
        Case{"where a path begins and where it goes on",
             filter("/usr/src/p=/build",
                    "use ./build/tools/x /opt/foo/build/y ../build a/build\n"
                    "-I/build/x --prefix=/build \"/build\" '/build' "
                    "file:///build =/build (/build)\t/build:/build\n"
                    "/build/source/x/build/y\n"),
             {"use ./build/tools/x /opt/foo/build/y ../build a/build\n"
              "-I/usr/src/p/x --prefix=/usr/src/p \"/usr/src/p\" '/usr/src/p' "
              "file:///usr/src/p =/usr/src/p "
              "(/usr/src/p)\t/usr/src/p:/usr/src/p\n"
              "/usr/src/p/source/x/build/y\n",
              replaced(10), 0}},
        Case{"relative prefixes",
             filter("src=build", "build/x rebuild/x (build) /build\n"),
             {"src/x rebuild/x (src) /build\n", replaced(2), 0}},
        Case{"the rightmost element at one position",
             filter("/1=/b:/2=/b/p:/3=/b/p/", "/b/p/q /b/q\n"),
             {"/3/q /1/q\n", replaced(2), 0}},
        Case{"a replacement is not searched again",
             filter("/b/b=/b", "/b/x\n"),
             {"/b/b/x\n", replaced(1), 0}},
        Case{"an empty replacement",
             filter("=/b/p", "/b/p/q\n"),
             {"/q\n", replaced(1), 0}},
        Case{"standard input with NUL bytes is rewritten whole",
             filter("/x=/b", "/b\0/b"s),
             {"/x\0/x"s, replaced(2), 0}},
        Case{"nothing to replace",
             filter("/x=/b", "abc"),
             {"abc", replaced(0), 0}},
        Case{"empty input", filter("/x=/b", ""), {"", replaced(0), 0}},
        Case{"elements with an empty source are not looked for",
             filter("/x=//:/y=/b", "/b /c"),
             {"/y /c",
              "element 1: source \"//\" is empty without its trailing "
              "slashes: not looked for\n" +
                  replaced(1),
              0}},
        Case{"refused map",
             filter("/x", "/b"),
             {"", "invalid BUILD_PATH_PREFIX_MAP: element 1 \"/x\": no \"=\"\n",
              2}}),
    case_name<testing::TestParamInfo<Case>>);

TEST(RewriteStreams, UnreadableStandardInput)
{
    Call how = filter("/x=/b", "/b\n");
    // A directory can be opened but a read from it fails with EISDIR, so the error comes from the
    // first read, and no summary follows it.
    how.in = Stdin::DIRECTORY;
    EXPECT_EQ(run(tool, how),
              (Outcome{"", "failed to read from stdin: Is a directory\n", 2}));
}

// Status 1 says that scan found something or that rewrite left a file:
// output that cannot be written is 2 for both.
TEST(ScanAndRewriteOutput, FullDiskAndClosedPipeAreErrors)
{
    const Tree tree({Entry{"f", "/b\n"}});
    // Both calls have something to write, scan a finding and rewrite a changed line, so the
    // failing output has to show. Each is copied into the loop because its streams are changed
    // there.
    for (Call how :
         {Call{.args = {"scan", "f"}, .map = "/x=/b", .cwd = tree.dir()},
          filter("/x=/b", "/b\n")}) {
        // On Linux every write to /dev/full fails with ENOSPC, which gives a full disk without
        // filling one.
        how.out = Stdout::DEV_FULL;
        EXPECT_EQ(run(tool, how),
                  (Outcome{"",
                           "failed to write to stdout: No space left on "
                           "device\n",
                           2}))
            << how.args[0];
        // Both end quietly on a closed pipe (map_pipeline_test.cpp).
        how.out = Stdout::CLOSED_PIPE;
        // With SIGPIPE ignored the write fails with EPIPE and the tool picks its own exit status.
        // Under the default action the signal would end the process before it could return 2.
        how.ignore_sigpipe = true;
        EXPECT_EQ(run(tool, how), (Outcome{"", "", 2})) << how.args[0];
    }
}

// Faults that are tried again change nothing; a failure keeps what came
// before it and reports once.
TEST(RewriteStreams, FaultsOnStandardInputAndOutput)
{
    // The lines add up to 368,890 bytes, so that the input does not fit one small read and a fault
    // on the second read falls in the middle of the data.
    std::string log;
    for (int i = 0; i < 20000; ++i)
        log += "cc -c /b/p/" + std::to_string(i) + ".c\n";
    Call how = filter("/x=/b/p", log);
    // The run without faults is the measure for all the others, so the test stops here if it
    // fails.
    const Outcome full = run(tool, how);
    ASSERT_EQ(full.status, 0);
    // A fault to inject and the message it must lead to. An empty message marks a fault the tool
    // has to get over by trying again or going on after a short count.
    struct Fault {
        const char *faults;
        const char *error;
    };
    for (const Fault f :
         {Fault{"read:1:EINTR", ""}, Fault{"read:every:EAGAIN", ""},
          Fault{"read:every:short", ""}, Fault{"write:1:EINTR", ""},
          Fault{"write:every:EAGAIN", ""}, Fault{"write:every:short", ""},
          Fault{"read:2:EIO",
                "failed to read from stdin: Input/output error\n"},
          Fault{"write:1:EIO",
                "failed to write to stdout: Input/output error\n"}}) {
        // The environment is set afresh for each fault, so none carries over to the next run.
        // AddressSanitizer's check that its runtime is loaded first is turned off, because the
        // preloaded library comes before it.
        how.env = {"LD_PRELOAD=" FAIL_IO_LIBRARY,
                   "DIRWARP_FAIL_IO="s + f.faults,
                   "ASAN_OPTIONS=verify_asan_link_order=0"};
        const Outcome got = run(tool, how);
        // After a fault that was got over, output, summary and status must all equal those of the
        // undisturbed run.
        if (*f.error == '\0') {
            EXPECT_EQ(got, full) << f.faults;
            continue;
        }
        EXPECT_EQ(got.status, 2) << f.faults;
        // Comparing the whole error text shows that the message comes once and that no summary is
        // added to it.
        EXPECT_EQ(got.err, f.error);
        // Every byte read before a read error is written, rewritten but for
        // the few at the end where a prefix may still have begun.
        EXPECT_LE(got.out.size(), full.out.size()) << f.faults;
        // The length up to and including the last newline, so a line cut short is not compared:
        // "ab\ncd" gives 3. Without any newline, npos + 1 wraps to 0 and the comparison of nothing
        // holds, as when the first write fails and nothing comes out.
        const size_t whole = got.out.rfind('\n') + 1;
        EXPECT_EQ(full.out.compare(0, whole, got.out, 0, whole), 0) << f.faults;
    }
}

// The summary for named files, with the two plurals chosen apart. The second number counts files
// that were changed, not files named: three operands of which one holds no prefix give "3
// occurrences in 2 files".
std::string files_replaced(int n, int files)
{
    return "replaced " + std::to_string(n) + " occurrence" +
           (n == 1 ? "" : "s") + " in " + std::to_string(files) + " file" +
           (files == 1 ? "" : "s") + "\n";
}

// lstat looks at a link itself, which the S_ISLNK checks depend on. The check is an EXPECT because
// a googletest ASSERT cannot be used in a function that returns a value; on failure the caller
// gets a zeroed struct.
struct stat stat_of(const std::string &path)
{
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

TEST(RewriteFiles, InPlaceKeepingModeAndUntouchedFiles)
{
    const Tree tree({{"a", "cc -I/b/p/include -o /b/p/x.o\n"},
                     {"d/b", "see /b/p"},
                     {"c", "nothing here\n"}});
    // A mode that a newly created file would hardly get by default, so that losing the original's
    // permissions shows.
    chmod(tree.path("a").c_str(), 0751);
    // Access and modification time, both 1,000,000 seconds after the epoch. Any write to c would
    // move its modification time far from this.
    const timespec old[2] = {{1000000, 0}, {1000000, 0}};
    utimensat(AT_FDCWD, tree.path("c").c_str(), old, 0);
    const ino_t a_before = stat_of(tree.path("a")).st_ino;

    // Two occurrences in a and one in d/b make 3 in 2 files; c is read but not counted.
    EXPECT_EQ(run(tool, {.args = {"rewrite", "a", "d/b", "c"},
                         .map = "/src=/b/p",
                         .cwd = tree.dir()}),
              (Outcome{"", files_replaced(3, 2), 0}));
    EXPECT_EQ(tree.read("a"), "cc -I/src/include -o /src/x.o\n");
    EXPECT_EQ(tree.read("d/b"), "see /src");
    EXPECT_EQ(tree.read("c"), "nothing here\n");
    const struct stat a = stat_of(tree.path("a"));
    // The mask drops the file type and keeps the permission bits with set-user-ID, set-group-ID
    // and sticky.
    EXPECT_EQ(a.st_mode & 07777, 0751u);
    // A different inode number tells a new file put under the old name from one written over in
    // place.
    EXPECT_NE(a.st_ino, a_before) << "replaced by a new file";
    EXPECT_EQ(stat_of(tree.path("c")).st_mtim.tv_sec, 1000000);
    EXPECT_EQ(tree.names(), (std::vector<std::string>{"a", "c", "d", "d/b"}))
        << "no temporary file left";
}

TEST(RewriteFiles, BinaryLinksAndMissingFilesLeftAlone)
{
    // The literal is split after \x7f because E is a hexadecimal digit and would be taken into the
    // escape. The s suffix keeps the bytes after the first NUL. A third field makes the entry a
    // symbolic link to that target, and a name ending in a slash makes a directory.
    const Tree tree({{"bin", "\x7f"
                             "ELF\0/b/p\0"s},
                     {"t", "/b/p\n"},
                     {"link", "", "t"},
                     {"dir/", ""}});
    // Each operand gets its own message in the order given, so a failure does not stop the ones
    // after it. The summary still comes last, with zeros.
    EXPECT_EQ(run(tool, {.args = {"rewrite", "bin", "link", "nope", "dir"},
                         .map = "/src=/b/p",
                         .cwd = tree.dir()}),
              (Outcome{"",
                       "bin: holds a NUL byte: left unchanged\n"
                       "link: a symbolic link: left unchanged\n"
                       "nope: No such file or directory\n"
                       "dir: not a regular file: left unchanged\n" +
                           files_replaced(0, 0),
                       2}));
    EXPECT_EQ(tree.read("bin"), "\x7f"
                                "ELF\0/b/p\0"s);
    // The link's target must be untouched too, since following the link would have rewritten t.
    EXPECT_EQ(tree.read("t"), "/b/p\n");
    EXPECT_TRUE(S_ISLNK(stat_of(tree.path("link")).st_mode));

    // Now the binary file is the one operand left alone, and t beside it is rewritten. That is
    // status 1, where the run with a missing file, a link and a directory gave 2.
    EXPECT_EQ(run(tool, {.args = {"rewrite", "bin", "t"},
                         .map = "/src=/b/p",
                         .cwd = tree.dir()}),
              (Outcome{"",
                       "bin: holds a NUL byte: left unchanged\n" +
                           files_replaced(1, 1),
                       1}));
}

// A write that fails on the way (the file size limit standing for a full
// disk) leaves the original as it was and no temporary file.
TEST(RewriteFiles, FullDiskLeavesTheOriginal)
{
    // Lines of 24 bytes, 4,167 of them, make 100,008 bytes. The replacement is 17 bytes longer
    // than "/b/p", so the rewritten file would take 170,847 bytes. The limit of 120,000 lies
    // between the two: the original fits, and the rewriting fails partway.
    std::string big;
    while (big.size() < 100000)
        big += "/b/p/file.c:12: warning\n";
    const Tree tree({Entry{"log", big}});
    EXPECT_EQ(run(tool, {.args = {"rewrite", "log"},
                         .map = "/a/much/longer/prefix=/b/p",
                         .cwd = tree.dir(),
                         .file_size_limit = 120000}),
              (Outcome{"", "log: File too large\n" + files_replaced(0, 0), 2}));
    EXPECT_EQ(tree.read("log"), big);
    EXPECT_EQ(tree.names(), std::vector<std::string>{"log"});
}

// rewrite replaces exactly what scan reports: the same positions, the same
// elements, on random text and maps.
Random rng(31337);

// Draws from the generator that the random tests share. What a test gets therefore depends on the
// draws made before it in the same process, and running it alone can give it other data than
// running them all.
uint64_t below(uint64_t n)
{
    return rng.below(n);
}

// The alphabet is small and lists the slash twice, so that sources of a few characters turn up
// often in a text of 300.
std::string random_text(size_t n)
{
    return rng.text("//ab. \n-", n);
}

// The text with the occurrences scan reported replaced.
std::string by_scan(const std::string &text, const std::string &report,
                    const std::vector<std::string> &replacement)
{
    // Offsets of the lines, to turn LINE:COLUMN into a position.
    std::vector<size_t> line_start{0};
    // Each newline starts a line at the next byte: "a\nbc" gives starts 0 and 2, so the report
    // position 2:1 is offset 2.
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n')
            line_start.push_back(i + 1);
    std::string out;
    // done is the end of the last occurrence replaced in the text, while at walks through the
    // report; the two move independently.
    size_t done = 0;
    size_t at = 0;
    while (at < report.size()) {
        const size_t eol = report.find('\n', at);
        const std::string l = report.substr(at, eol - at);
        at = eol + 1;
        size_t line = 0;
        size_t column = 0;
        size_t element = 0;
        // Room for the 63 characters the format below allows and a terminating NUL. The sources
        // made here have at most four characters.
        char key[64] = {};
        // All four values must be read. A line of another form comes back as a message in place of
        // the text, so the caller's comparison fails and shows it.
        if (sscanf(l.c_str(), "f:%zu:%zu: element %zu \"%63[^\"]\"", &line,
                   &column, &element, key) != 4)
            return "unreadable report line: " + l;
        // Lines and columns count from 1, offsets from 0, hence the two subtractions.
        const size_t pos = line_start[line - 1] + column - 1;
        // The key must stand at the reported position, and an occurrence must not begin before the
        // last one ended. This refuses overlapping findings and findings out of order.
        if (text.compare(pos, strlen(key), key) != 0 || pos < done)
            return "report line not at its key: " + l;
        // The stretch since the last occurrence is copied unchanged, then the key gives way to its
        // element's replacement. Elements count from 1 as well.
        out += text.substr(done, pos - done) + replacement[element - 1];
        done = pos + strlen(key);
    }
    // The rest after the last occurrence; for an empty report that is the whole text.
    return out + text.substr(done);
}

TEST(RewriteAgreesWithScan, RandomlyTheSameOccurrences)
{
    for (int round = 0; round < 100; ++round) {
        std::vector<std::string> replacement;
        std::string map;
        // One to four elements. n is drawn once, before the loop, so the count stays fixed while
        // the body draws more numbers.
        for (uint64_t i = 0, n = 1 + below(4); i < n; ++i) {
            std::string s = random_text(1 + below(4));
            // A newline in a source would break a report line in two, and by_scan reads line by
            // line. If nothing is left of the source, "a" takes its place.
            std::erase(s, '\n');
            if (s.empty())
                s = "a";
            // The angle brackets and digits are not in the text's alphabet, so a replacement
            // cannot be mistaken for text and its number tells which element made it.
            replacement.push_back("<" + std::to_string(i + 1) + ">");
            // Gives maps such as "<1>=/a:<2>=b.". The alphabet holds no "=", ":" or "%", so
            // nothing needs escaping.
            map += (i > 0 ? ":" : "") + replacement.back() + "=" + s;
        }
        const std::string text = random_text(300);
        const Tree tree({Entry{"f", text}});
        // scan has to run before rewrite, which changes f in place. The run on standard input
        // takes the original text from memory, so its place in the order is free.
        const Outcome scan =
            run(tool, {.args = {"scan", "f"}, .map = map, .cwd = tree.dir()});
        const Outcome rewrite = run(
            tool, {.args = {"rewrite", "f"}, .map = map, .cwd = tree.dir()});
        const Outcome filter =
            run(tool, {.args = {"rewrite"}, .map = map, .input = text});
        EXPECT_EQ(tree.read("f"), by_scan(text, scan.out, replacement)) << map;
        EXPECT_EQ(filter.out, tree.read("f")) << map;
        EXPECT_EQ(rewrite.status, 0) << rewrite;
    }
}

} // namespace

namespace {

// Puts "rewrite" before the arguments and runs in the tree, so operands and messages use names
// relative to it.
Call in_tree(const Tree &tree, std::vector<std::string> args,
             std::string map = "/src=/b/p")
{
    args.insert(args.begin(), "rewrite");
    return {.args = std::move(args), .map = std::move(map), .cwd = tree.dir()};
}

// -r walks as scan -r does: the regular files under each directory, no
// symbolic link followed below the operand.
TEST(RewriteTree, EveryFileBelowWithoutFollowingLinks)
{
    const Tree tree({{"t/a", "/b/p/a\n"},
                     {"t/sub/deeper/b", "x /b/p/b\n"},
                     {"t/bin", "/b/p\0"s},
                     {"outside/c", "/b/p/c\n"},
                     {"t/to-outside", "", "../outside"},
                     {"t/to-c", "", "../outside/c"},
                     {"t/abs", "", "/b/p/a"},
                     {"plain", "/b/p\n"}});
    // The three replacements are in t/a, t/sub/deeper/b and plain, which shows that -r takes a
    // plain file as well. Links met on the walk bring no message; the binary file does, and gives
    // status 1.
    EXPECT_EQ(run(tool, in_tree(tree, {"-r", "t", "plain"})),
              (Outcome{"",
                       "t/bin: holds a NUL byte: left unchanged\n" +
                           files_replaced(3, 3),
                       1}));
    EXPECT_EQ(tree.read("t/a"), "/src/a\n");
    EXPECT_EQ(tree.read("t/sub/deeper/b"), "x /src/b\n");
    EXPECT_EQ(tree.read("plain"), "/src\n");
    EXPECT_EQ(tree.read("outside/c"), "/b/p/c\n") << "reached by links only";
    EXPECT_TRUE(S_ISLNK(stat_of(tree.path("t/to-c")).st_mode));
    EXPECT_EQ(std::filesystem::read_symlink(tree.path("t/abs")), "/b/p/a")
        << "a link's target is scan's to report, not rewrite's to change";
    // A link given as an operand is reported and makes the status 2, unlike one met below a
    // directory.
    EXPECT_EQ(run(tool, in_tree(tree, {"t/to-c"})),
              (Outcome{"",
                       "t/to-c: a symbolic link: left unchanged\n" +
                           files_replaced(0, 0),
                       2}))
        << "named, it is still not followed";
}

// A dry run and a diff change nothing, not even a time stamp, and say what
// a run would do: status 1 when it would change something.
TEST(RewriteTrial, DryRunReportsAndChangesNothing)
{
    const Tree tree({{"a", "cc -I/b/p/include -o /b/p/x.o\n"},
                     {"d/b", "see /b/p"},
                     {"c", "nothing here\n"}});
    const timespec old[2] = {{1000000, 0}, {1000000, 0}};
    // The two files a real run would change get the old time, since those are the ones a dry run
    // might touch.
    for (const char *f : {"a", "d/b"})
        utimensat(AT_FDCWD, tree.path(f).c_str(), old, 0);
    // The lines for each file go to standard output and the total to standard error. c has nothing
    // to replace and gets no line.
    EXPECT_EQ(run(tool, in_tree(tree, {"--dry-run", "a", "d/b", "c"})),
              (Outcome{"a: would replace 2 occurrences\n"
                       "d/b: would replace 1 occurrence\n",
                       "would replace 3 occurrences in 2 files\n", 1}));
    EXPECT_EQ(tree.read("a"), "cc -I/b/p/include -o /b/p/x.o\n");
    EXPECT_EQ(stat_of(tree.path("d/b")).st_mtim.tv_sec, 1000000);
    EXPECT_EQ(run(tool, in_tree(tree, {"--dry-run", "-r", "c"})),
              (Outcome{"", "would replace 0 occurrences in 0 files\n", 0}));
    EXPECT_EQ(tree.names(), (std::vector<std::string>{"a", "c", "d", "d/b"}));
}

// What diff -u prints for the files orig and f in dir, both labelled f;
// run here, not through the runner, which may put valgrind before it.
std::string diff_u(const std::string &dir)
{
    // Labels take the place of the names and time stamps in the header, which would otherwise
    // differ from the tool's. The directory stands in single quotes, so its name must not hold
    // one.
    const std::string command =
        "cd '" + dir + "' && diff -u --label f --label f orig f";
    FILE *p = popen(command.c_str(), "r");
    std::string out;
    char block[4096];
    for (size_t n; (n = fread(block, 1, sizeof block, p)) > 0;)
        out.append(block, n);
    // The exit status is not looked at, because diff ends with 1 whenever the files differ, as
    // they do here.
    pclose(p);
    return out;
}

// The diff is the one diff -u prints between the file and its rewriting.
TEST(RewriteTrial, DiffAsDiffMakesIt)
{
    struct Text {
        const char *what;
        std::string map;
        std::string text;
    };
    std::string far;
    std::string near;
    // Lines longer than a line may hold in memory, each spooled: context,
    // changed, and the last without a newline.
    const std::string wide(100000, 'w');
    const std::string long_lines = "a\n" + wide + "\n" + wide + " /b/p/" +
                                   wide + "\nb\n" + wide + " /b/p/" + wide;
    for (int i = 0; i < 20; ++i) {
        far += i % 10 == 0 ? "-I/b/p/" + std::to_string(i) + "\n" : "line\n";
        near += i % 6 == 0 ? "/b/p:" + std::to_string(i) + "\n" : "line\n";
    }
    for (const Text &t :
         {Text{"one line", "/src=/b/p", "/b/p/a\n"},
          Text{"changes far apart, two hunks", "/src=/b/p", far},
          Text{"changes six lines apart, one hunk", "/src=/b/p", near},
          Text{"next lines changed together", "/src=/b/p",
               "a\n/b/p/1\n/b/p/2\nb\n"},
          Text{"no newline at the end", "/src=/b/p", "a\nb\n/b/p"},
          Text{"a replacement adding a line", "/x\ny=/b/p", "1\na /b/p z\n2\n"},
          Text{"a file that becomes empty", "=/b/p", "/b/p"},
          Text{"lines longer than memory holds", "/src=/b/p", long_lines}}) {
        // orig keeps the text while f is rewritten, so that diff -u has both sides to compare
        // afterwards.
        const Tree tree({{"f", t.text}, {"orig", t.text}});
        // The diff is taken first, while f still holds the original; the check after it makes sure
        // that --diff left f alone.
        const Outcome diff = run(tool, in_tree(tree, {"--diff", "f"}, t.map));
        ASSERT_EQ(tree.read("f"), t.text) << t.what;
        ASSERT_EQ(run(tool, in_tree(tree, {"f"}, t.map)).status, 0) << t.what;
        EXPECT_EQ(diff.out, diff_u(tree.dir())) << t.what;
        // The first 14 characters are the fixed part of the summary; the number after them differs
        // from text to text.
        EXPECT_EQ(diff.err.substr(0, 14), "would replace ") << t.what;
        EXPECT_EQ(diff.status, 1) << t.what;
    }
}

// Hunks larger than the memory a diff holds: three blocks of 60,000 lines
// that all change, ten lines apart, so that each hunk and the lines it
// adds are spooled to a file and read back.  The diff is built here, as
// diff -u would print it, line numbers being the same on both sides.
struct BigHunks {
    std::string text;
    std::string diff;
    size_t occurrences = 0;
};

// Builds the file and its expected diff in one pass. Each changed line stays one line, which is
// why both sides of a hunk header can share the same numbers.
BigHunks big_hunks()
{
    constexpr size_t blocks = 3;
    constexpr size_t changed = 60000;
    constexpr size_t apart = 10;
    BigHunks b;
    b.diff = "--- f\n+++ f\n";
    // The number of the next line to be written, from 1 and running on through the blocks.
    size_t line = 1;
    for (size_t k = 0; k < blocks; ++k) {
        std::string removed;
        std::string added;
        for (size_t i = 0; i < apart; ++i, ++line)
            b.text += "same " + std::to_string(line) + "\n";
        for (size_t i = 0; i < changed; ++i, ++line) {
            const std::string n = std::to_string(line);
            b.text += "-I/b/p/" + n + "\n";
            // The first dash is the diff's mark for a removed line, the second belongs to the text
            // "-I".
            removed += "--I/b/p/" + n + "\n";
            added += "+-I/a/longer/prefix/" + n + "\n";
        }
        // Here line is already past the block. In the first one it is 60,011, so the hunk starts
        // at 60,011 - 60,000 - 3 = 8, three lines before the first change at 11. With three lines
        // of context on both sides it spans 60,006 lines: "@@ -8,60006 +8,60006 @@".
        const std::string start = std::to_string(line - changed - 3);
        const std::string count = std::to_string(changed + 6);
        b.diff +=
            "@@ -" + start + "," + count + " +" + start + "," + count + " @@\n";
        for (size_t i = line - changed - 3; i < line - changed; ++i)
            b.diff += " same " + std::to_string(i) + "\n";
        // The whole block changes without a break, so all its removed lines come before all the
        // added ones.
        b.diff += removed + added;
        // These three lines are not in the text yet. The next round, or the loop after the last
        // one, writes them under the same numbers.
        for (size_t i = line; i < line + 3; ++i)
            b.diff += " same " + std::to_string(i) + "\n";
        b.occurrences += changed;
    }
    for (size_t i = 0; i < apart; ++i, ++line)
        b.text += "same " + std::to_string(line) + "\n";
    return b;
}

TEST(RewriteTrial, HunksLargerThanMemoryHolds)
{
    const BigHunks b = big_hunks();
    const Tree tree({{"f", b.text}});
    const std::string map = "/a/longer/prefix=/b/p";
    EXPECT_EQ(run(tool, in_tree(tree, {"--diff", "f"}, map)),
              (Outcome{b.diff,
                       "would replace " + std::to_string(b.occurrences) +
                           " occurrences in 1 file\n",
                       1}));
    // Without a place to spool them, no hunk is printed cut short.
    Call nowhere = in_tree(tree, {"--diff", "f"}, map);
    // TMPDIR names a directory that does not exist, so spooling fails. Standard output must then
    // be empty, and the file is not counted in the summary.
    nowhere.env = {"TMPDIR=" + tree.path("missing")};
    EXPECT_EQ(run(tool, nowhere),
              (Outcome{"",
                       "f: could not hold a hunk of the diff in $TMPDIR: No "
                       "such file or directory\n"
                       "would replace 0 occurrences in 0 files\n",
                       2}));
    EXPECT_EQ(tree.read("f"), b.text);
}

// On random text the diff, applied by patch, makes what rewrite makes.
TEST(RewriteTrial, RandomlyDiffPatchesToTheRewrite)
{
    for (int round = 0; round < 50; ++round) {
        // The letters are those of the map's sources, with the slash and b listed twice, so that
        // full and partial matches are frequent.
        std::string text = rng.text("/b/p\n ab.", 400);
        const Tree tree({{"f", text}, {"copy", text}});
        // At "/b/p/b" all three elements fit and the rightmost wins. The second has an empty
        // replacement and the third adds a line, so hunks can differ in length between their two
        // sides.
        const std::string map = "/src=/b/p:=/b:/x\ny=/b/p/b";
        const Outcome diff = run(tool, in_tree(tree, {"--diff", "f"}, map));
        ASSERT_EQ(run(tool, in_tree(tree, {"f"}, map)).status, 0);
        // Naming copy makes patch change that file whatever name the diff's header gives, so f can
        // serve as the comparison.
        const Outcome patched =
            run("/usr/bin/patch",
                {.args = {"-s", "copy"}, .input = diff.out, .cwd = tree.dir()});
        EXPECT_EQ(patched.status, 0) << patched << diff.out;
        EXPECT_EQ(tree.read("copy"), tree.read("f")) << diff.out;
    }
}

TEST(RewriteOptions, Misuse)
{
    for (const auto &[args, what] :
         std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"rewrite", "-r"}, "rewrite -r needs at least one FILE"},
             {{"rewrite", "--dry-run"},
              "rewrite --dry-run and --diff need at least one FILE"},
             {{"rewrite", "--dry-run", "--diff", "f"},
              "rewrite takes --dry-run or --diff, not both"},
             {{"rewrite", "--forced", "f"},
              "unknown option '--forced' for rewrite"}}) {
        const Outcome o = run(tool, {.args = args, .map = "/x=/b"});
        EXPECT_EQ(o.status, 2) << what;
        // The message is compared up to the first newline, which leaves whatever may follow it
        // open.
        EXPECT_EQ(o.err.substr(0, o.err.find('\n')), "dirwarp-map: " + what);
    }
}

} // namespace

namespace {

// The diff of a name holding a blank, applied by the tools people apply
// diffs with: each reads the name up to the tab after it.
TEST(RewriteDiff, AppliedByPatchAndGitToANameWithABlank)
{
    // -p0 keeps the name in the header whole. By default git apply strips the first directory, and
    // "d/a b.pc" would not be found.
    const std::vector<std::pair<const char *, std::vector<std::string>>>
        appliers = {{"/usr/bin/patch", {"-p0", "--batch"}},
                    {"/usr/bin/git", {"apply", "-p0"}}};
    for (const auto &[program, args] : appliers) {
        // A program that is not installed is passed over, not counted as a failure.
        if (access(program, X_OK) != 0)
            continue;
        // A new tree for each program, because applying the diff changes the file.
        const Tree tree({{"d/a b.pc", "p=/b/q\nz\n", ""}});
        const Outcome diff =
            run(tool, {.args = {"rewrite", "d/a b.pc", "--diff"},
                       .map = "/x=/b",
                       .cwd = tree.dir()});
        ASSERT_EQ(diff.status, 1) << diff;
        // HOME points into the tree, so that git does not pick up the settings of the user running
        // the tests.
        const Outcome applied = run(program, {.args = args,
                                              .input = diff.out,
                                              .env = {"HOME=" + tree.dir()},
                                              .cwd = tree.dir()});
        EXPECT_EQ(applied.status, 0) << program << ": " << applied;
        EXPECT_EQ(tree.read("d/a b.pc"), "p=/x/q\nz\n") << program;
    }
}

// On a terminal, where standard output and standard error meet, the lines
// of the files come in file order and the summary after them.
TEST(RewriteDryRun, InFileOrderOnATerminal)
{
    const char *script = "/usr/bin/script";
    if (access(script, X_OK) != 0)
        GTEST_SKIP() << "no script(1) to give a terminal";
    // script would run inside valgrind, and this is no test of memory.
    if (getenv("DIRWARP_VALGRIND") != nullptr)
        GTEST_SKIP() << "the order of the lines alone";
    const Tree tree(
        {{"d/a", "/b\n", ""}, {"d/b", "/b\n", ""}, {"d/c", "/b\n", ""}});
    // -q leaves out script's own messages, -e passes on the status of the command given with -c,
    // and the typescript goes to /dev/null.
    const Outcome o = run(
        script, {.args = {"-qec", std::string(tool) + " rewrite --dry-run -r d",
                          "/dev/null"},
                 .map = "/x=/b",
                 .cwd = tree.dir()});
    // The terminal turns each newline into "\r\n". Both streams of the tool arrive on script's
    // standard output, which is why the summary is expected there and the error text is empty.
    EXPECT_EQ(o, (Outcome{"d/a: would replace 1 occurrence\r\n"
                          "d/b: would replace 1 occurrence\r\n"
                          "d/c: would replace 1 occurrence\r\n"
                          "would replace 3 occurrences in 3 files\r\n",
                          "", 1}));
}

} // namespace
