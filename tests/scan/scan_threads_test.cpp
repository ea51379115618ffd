// SPDX-License-Identifier: ISC
//
// scan_threads_test.cpp - dirwarp-map scan run as a process with all the
// processors it may use and again under taskset on one (where it starts
// no thread and searches every file whole, in order): the output, the
// errors and the status must be the same bytes.  The cases are those the
// threads change: a large file searched in parts (paths across the places
// where it is cut, a line longer than a part, a NUL byte at its end), many
// files with reports too large to keep in memory, and errors of many
// files.

#include "run.hpp"
#include "tree.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

const char *const tool = DIRWARP_MAP;
const char *const taskset = "/usr/bin/taskset";
const std::string map = "/x=/b/leak";

// Text of about size bytes: lines of words, a path under /b/leak in one
// line of seven.
std::string text(size_t size, uint32_t seed)
{
    std::string t;
    t.reserve(size + 100);
    uint32_t x = seed;
    for (size_t line = 0; t.size() < size; ++line) {
        x = x * 1103515245 + 12345;
        t += "cc -c src/" + std::to_string(x % 1000) + ".c";
        if (line % 7 == 0)
            t += " -I/b/leak/inc" + std::to_string(x % 97);
        t.append(x % 61, ' ');
        t += '\n';
    }
    t.resize(size);
    return t;
}

// bytes with a path written at offset at: a space before it, so that a
// path begins there, whatever was at its place.
void put_path(std::string &bytes, size_t at, const std::string &path)
{
    bytes.replace(at - 1, path.size() + 2, " " + path + " ");
}

constexpr size_t mib = size_t{1} << 20;

// A file past the size from which a file is searched in parts (32 MiB),
// with a path across each 4 MiB, near where the parts are cut, at another
// distance each time, and once a newline just before the 4 MiB.
std::string big_text()
{
    std::string t = text(36 * mib, 1);
    const long from[] = {-12, -5, -1, 0, 1, 7, -13, 2};
    for (size_t j = 1; j * 4 * mib < t.size(); ++j) {
        const size_t at = j * 4 * mib;
        put_path(t, static_cast<size_t>(static_cast<long>(at) + from[j % 8]),
                 "/b/leak/cut" + std::to_string(j));
        if (j == 7)
            t[at - 1] = '\n';
    }
    return t;
}

Outcome scan(const std::vector<std::string> &args, const std::string &cwd,
             bool one_processor, const std::vector<std::string> &env = {})
{
    std::vector<std::string> a = args;
    a.insert(a.begin(), "scan");
    if (!one_processor)
        return run(tool, {.args = a, .map = map, .env = env, .cwd = cwd});
    a.insert(a.begin(), {"-c", one_cpu(), tool});
    return run(taskset, {.args = a, .map = map, .env = env, .cwd = cwd});
}

// The run with every processor and the run on one agree byte for byte,
// and have found something.
void same_as_one_thread(const char *what, const std::vector<Entry> &files,
                        const std::vector<std::string> &args,
                        const std::vector<std::string> &env = {})
{
    const Tree tree(files);
    const Outcome one = scan(args, tree.dir(), true);
    const Outcome all = scan(args, tree.dir(), false, env);
    EXPECT_EQ(one.status, all.status) << what;
    EXPECT_EQ(one.err, all.err) << what;
    EXPECT_EQ(one.out.size(), all.out.size()) << what;
    EXPECT_TRUE(one.out == all.out) << what << ": the findings differ";
    EXPECT_NE(one.out, "") << what << ": nothing found";
}

bool can_pin()
{
    return access(taskset, X_OK) == 0 && sysconf(_SC_NPROCESSORS_ONLN) > 1;
}

TEST(ScanThreads, ALargeFileInPartsReadsAsOneThreadReadsIt)
{
    if (!can_pin())
        GTEST_SKIP() << "needs taskset (util-linux) and two processors";
    std::string long_line = big_text();
    // One line of 6 MiB from 6 MiB on: a part cannot begin inside it.
    for (size_t at = 6 * mib; at < 12 * mib; ++at)
        if (long_line[at] == '\n')
            long_line[at] = ' ';
    std::string nul_at_end = big_text();
    nul_at_end[nul_at_end.size() - 10] = '\0';
    struct Case {
        const char *what;
        std::string bytes;
        std::vector<std::string> args;
    };
    for (const Case &c : {
             Case{"paths by the cuts, a line longer than a part",
                  long_line,
                  {"big.log"}},
             Case{"the same as JSON", long_line, {"--format=json", "big.log"}},
             Case{"a NUL byte at the end: offsets", nul_at_end, {"big.log"}},
         })
        same_as_one_thread(c.what, {{"big.log", c.bytes, ""}}, c.args);
}

TEST(ScanThreads, ManyFilesLargeReportsAndErrorsInFileOrder)
{
    if (!can_pin())
        GTEST_SKIP() << "needs taskset (util-linux) and two processors";
    std::vector<Entry> files;
    for (int i = 0; i < 400; ++i) {
        const std::string n = std::to_string(1000 + i);
        if (i % 25 == 3)
            // A gzip stream cut short: an error, said in its file's place.
            files.push_back(
                {"d" + n.substr(0, 2) + "/f" + n + ".gz",
                 std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10) + "\x4b\x4c",
                 ""});
        else if (i % 100 == 50)
            // Reports of megabytes, kept aside while earlier files go on.
            files.push_back(
                {"d" + n.substr(0, 2) + "/big" + n, text(6 * mib, i), ""});
        else
            files.push_back(
                {"d" + n.substr(0, 2) + "/f" + n, text(2000 + 37 * i, i), ""});
    }
    same_as_one_thread("many files", files, {"-r", "."});
    // Without a spill file, the reports wait in memory: still no thread
    // waits for its turn (one that ran a part of one large file, waiting,
    // could hold up another large file whose turn it waits for).
    files.push_back({"zz/big1.log", big_text(), ""});
    files.push_back({"zz/big2.log", big_text(), ""});
    same_as_one_thread("no spill file", files, {"-r", "."},
                       {"TMPDIR=/nonexistent/dir"});
    // And the same each time.
    const Tree tree(files);
    const Outcome first = scan({"-r", "."}, tree.dir(), false);
    EXPECT_NE(first.err, "");
    for (int again = 0; again < 2; ++again)
        EXPECT_EQ(scan({"-r", "."}, tree.dir(), false), first);
}

// The notes of the unpackers (content searched as data), the errors of
// files and the directories the walk could not read come out in file
// order, in their files' places, the same each run and as on one thread.
TEST(ScanThreads, NotesAndWalkErrorsInFileOrder)
{
    if (!can_pin())
        GTEST_SKIP() << "needs taskset (util-linux) and two processors";
    // Root reads any directory: the scan runs as nobody then.
    const bool root = geteuid() == 0;
    if (root && access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs setpriv (util-linux) to run as another user";
    const Tree tree({});
    // In d10 to d69: a leak in each; a note where i % 5 == 0 (content that
    // begins like a binary cpio, in gzip), a truncated gzip where
    // i % 7 == 0, a directory that cannot be read where i % 6 == 0.
    const Outcome made = run(
        "/bin/sh",
        {.args =
             {"-c",
              "chmod 755 . && for i in $(seq 10 69); do mkdir d$i && "
              "printf 'x /b/leak/y\\n' > d$i/a && "
              "if [ $((i % 5)) = 0 ]; then (printf '\\307\\161'; printf "
              "'x /b/leak/y and words enough for a header\\n') | gzip > "
              "d$i/c.gz; fi && if [ $((i % 7)) = 0 ]; then printf "
              "'\\037\\213\\010\\0\\0\\0\\0\\0\\0\\003KL' > d$i/e.gz; fi && "
              "if [ $((i % 6)) = 0 ]; then mkdir d$i/u && : > d$i/u/z && "
              "chmod 000 d$i/u; fi; done"},
         .cwd = tree.dir(),
         .helper = true});
    ASSERT_EQ(made.status, 0) << made.err;
    const auto scan_as_user = [&](bool one_processor) {
        std::vector<std::string> args = {tool, "scan", "-r", "."};
        if (one_processor)
            args.insert(args.begin(), {taskset, "-c", one_cpu()});
        if (root)
            args.insert(args.begin(), {"--reuid=nobody", "--regid=nogroup",
                                       "--clear-groups"});
        const char *program = root ? "/usr/bin/setpriv" : args[0].c_str();
        if (!root)
            args.erase(args.begin());
        return run(program, {.args = args, .map = map, .cwd = tree.dir()});
    };
    const Outcome one = scan_as_user(true);
    EXPECT_EQ(one.status, 2);
    std::vector<std::string> names;
    for (size_t at = 0; at < one.err.size();) {
        const size_t end = one.err.find('\n', at);
        names.push_back(one.err.substr(at, one.err.find(": ", at) - at));
        at = end == std::string::npos ? one.err.size() : end + 1;
    }
    // 12 notes, 8 truncated streams, 10 directories not read.
    EXPECT_EQ(names.size(), 30U) << one.err;
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << one.err;
    for (int again = 0; again < 10; ++again)
        EXPECT_EQ(scan_as_user(false), one) << "run " << again;
}

// A reader that has gone ends the run at once and quietly, with the
// status grep has then (killed by SIGPIPE), even in the middle of an input
// that never ends; with SIGPIPE ignored, status 2 and still no word.
TEST(ScanThreads, AClosedOutputEndsTheRunAtOnce)
{
    for (const char *ignore : {"", "trap '' PIPE; "}) {
        const Outcome got =
            run("/bin/bash",
                {.args = {"-c",
                          std::string(ignore) + "yes 'x /b/leak/y' 2>/dev/null "
                                                "| \"$0\" scan - | head -n 1; "
                                                "echo \"${PIPESTATUS[1]}\"",
                          tool},
                 .map = map});
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(got.err, "") << ignore;
        EXPECT_EQ(got.out,
                  "(standard input):1:3: element 1 \"/b/leak\": text "
                  "\"/b/leak/y\": a file written by the build: have it write "
                  "the installed path, or replace the prefix with dirwarp-map "
                  "rewrite (/x=/b/leak)\n" +
                      std::string(*ignore == 0 ? "141" : "2") + "\n");
    }
}

// The bytes of xz streams written in blocks, which several threads decode
// at once, against the same bytes as a plain file: the same findings, the
// file named for the stream.  Damage says what libarchive says of it.
TEST(ScanThreads, XzInBlocksReadsAsThePlainFile)
{
    if (access("/usr/bin/xz", X_OK) != 0)
        GTEST_SKIP() << "needs xz (xz-utils)";
    const std::string blocks = "xz -T2 --block-size=1MiB -c p";
    struct Case {
        const char *what;
        std::string script; // makes t.xz from p
        std::string err;    // empty: the findings of p
    };
    for (const Case &c : {
             Case{"blocks of 1 MiB", blocks + " > t.xz", ""},
             Case{"two streams one after the other, padding between",
                  blocks + " > t.xz && head -c 4 /dev/zero >> t.xz && " +
                      blocks +
                      " > u.xz && tail -c +1 u.xz >> t.xz && "
                      "cat p p > q && mv q p",
                  ""},
             Case{"cut in its middle",
                  blocks +
                      " > u.xz && head -c $(($(wc -c < u.xz) / 2)) u.xz > t.xz",
                  "t.xz!t: Lzma library error:  No progress is possible\n"},
             Case{"a byte changed in its third block",
                  blocks +
                      " > u.xz && python3 -c 'd = bytearray(open(\"u.xz\", "
                      "\"rb\").read()); d[len(d) * 2 // 3] ^= 0x55; "
                      "open(\"t.xz\", \"wb\").write(d)'",
                  "t.xz!t: Lzma library error: Corrupted input data\n"},
         }) {
        const Tree tree({{"p", text(3 * mib, 3), ""}});
        const Outcome made =
            run("/bin/sh", {.args = {"-c", c.script}, .cwd = tree.dir()});
        ASSERT_EQ(made.status, 0) << c.what << ": " << made.err;
        const Outcome xz = scan({"t.xz"}, tree.dir(), false);
        if (!c.err.empty()) {
            EXPECT_EQ(xz.status, 2) << c.what;
            EXPECT_EQ(xz.err, c.err) << c.what;
            continue;
        }
        Outcome plain = scan({"p"}, tree.dir(), false);
        std::string named;
        for (size_t at = 0, end = 0; at < plain.out.size(); at = end + 1) {
            end = plain.out.find('\n', at);
            named += "t.xz!t" + plain.out.substr(at + 1, end - at);
        }
        EXPECT_EQ(xz.status, plain.status) << c.what;
        EXPECT_EQ(xz.err, "") << c.what;
        EXPECT_EQ(xz.out.size(), named.size()) << c.what;
        EXPECT_TRUE(xz.out == named) << c.what << ": the findings differ";
    }
}

// 3,000 directories, each with a leak in a .tar.xz and one beside it,
// scanned with 256 descriptors at most: the directories that hold a
// descriptor for their waiting files stay few.
TEST(ScanThreads, ThousandsOfDirectoriesWithinTheDescriptorLimit)
{
    if (sanitized)
        GTEST_SKIP() << "the descriptor limit leaves a sanitizer too few";
    const Tree tree({});
    const Outcome made = run(
        "/bin/sh",
        {.args = {"-c", "printf 'x /b/leak/y\\n' > l && tar cJf a.tar.xz l && "
                        "python3 -c 'import os, shutil\n"
                        "for i in range(3000):\n"
                        "    d = \"t/%d\" % i\n"
                        "    os.makedirs(d)\n"
                        "    for f in (\"l\", \"a.tar.xz\"):\n"
                        "        shutil.copy(f, d)\n"
                        "'"},
         .cwd = tree.dir()});
    ASSERT_EQ(made.status, 0) << made.err;
    const Outcome got =
        run("/bin/sh",
            {.args = {"-c", "ulimit -n 256 && exec \"$0\" scan -r t", tool},
             .map = map,
             .cwd = tree.dir()});
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err.substr(0, 300), "");
    EXPECT_EQ(std::count(got.out.begin(), got.out.end(), '\n'), 6000);
}

} // namespace
