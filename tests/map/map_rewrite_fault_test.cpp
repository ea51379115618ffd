// SPDX-License-Identifier: ISC
//
// dirwarp-map rewrite under the faults a busy machine, a packager and an
// attacker bring: writers at work on the file, ACLs, attributes and
// capabilities, set-user-ID bits of a user who is not root, set-group-ID
// directories, signals (SIGKILL too, which no handler sees), the file size
// limit, a directory swapped for a symbolic link, a read-only mount.  Each run
// ends with the original exactly as it was or exactly rewritten, every right of
// it the same, and no temporary file. The rewrite is held at its points by the
// hook of a test build.

#include "cases.hpp"
#include "tree.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Drives dirwarp-map rewrite through a table of faults, one run for each row. A row's setup
// prepares d/f in a fresh tree, the rights and inode of the file are recorded, and the tool runs
// with the row's hook, user, options and limits. Afterwards the content, the rights and the names
// in the tree are compared with what the row expects. The expected texts are computed here,
// independently of the tool.
const char *const tool = DIRWARP_MAP;
const char *const map = "/a/longer/prefix=/b/p";

// Two occurrences on each of 100 lines give the 200 that the messages count. The text is 3090
// bytes long, and each replacement adds 12, so the rewritten one has 5490.
std::string original()
{
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "cc -I/b/p/include -o /b/p/" + std::to_string(i) + ".o\n";
    return text;
}

std::string rewritten()
{
    std::string text = original();
    // Steps over the 16 bytes of the replacement just put in, so that the search goes on behind
    // it.
    for (size_t at = 0; (at = text.find("/b/p", at)) != std::string::npos;
         at += 16)
        text.replace(at, 4, "/a/longer/prefix");
    return text;
}

// What a shell command prints, run as root in dir.
std::string shell(const std::string &dir, const std::string &command)
{
    // The shell gets no map. A command that fails is reported with its error text, which also
    // catches a setup that did not take effect.
    const Outcome o = run(
        "/bin/sh", {.args = {"-c", command}, .map = std::nullopt, .cwd = dir});
    EXPECT_EQ(o.status, 0) << command << ": " << o.err;
    return o.out;
}

// Every right of a file as the tools of the system show them: mode, owner
// and group, the ACL, and every extended attribute in hex.
std::string rights(const std::string &dir, const std::string &file)
{
    // The headers that name the file are dropped, by -c for getfacl and by sed for getfattr,
    // because the result may be compared under another path, such as d.old/f against d/f.
    return shell(dir, "stat -c '%a %U:%G' " + file + " && getfacl -c " + file +
                          " && getfattr -d -m- -e hex " + file +
                          " | sed '/^# file/d'");
}

// Gives 0 when the path cannot be examined, and does not follow a symbolic link.
ino_t inode(const std::string &path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// What the checked file must hold after the run. THE_WRITERS stands for content that another
// process put there during the run, which the rewrite must not have overwritten.
enum class Left { ORIGINAL, REWRITTEN, THE_WRITERS };

struct Row {
    const char *what;
    const char *setup; // in the tree, as root, once d/f holds original()
    std::vector<std::string> options;
    const char *hook = ""; // the command run at each point, as $1
    bool as_nobody = false;
    bool named_temp = false;
    bool read_only_mount = false; // d bound read-only in a mount namespace
    std::optional<rlim_t> file_size_limit;
    Left left = Left::REWRITTEN;
    const char *writers = ""; // the bytes a writer left, for THE_WRITERS
    int status = 0;
    std::string err = "replaced 200 occurrences in 1 file\n";
    bool rights_kept = true;
    const char *checked = "d/f"; // where the result is, if elsewhere
    const char *after = "";      // one more check: a command and
    const char *after_out = "";  // what it prints
};

// These strings must stay above the table: initialization runs from top to bottom within a file,
// and both changed and the rows copy from them.
const std::string done_one = "replaced 200 occurrences in 1 file\n";
const std::string done_none = "replaced 0 occurrences in 0 files\n";
const std::string changed =
    "d/f: changed while being rewritten: left unchanged\n" + done_none;

const Row rows[] = {
    {.what = "a writer overwrites the file in place after the last read",
     .setup = "",
     .hook = "[ $1 = copied ] && sed s/include/INCLUDE/ d/f.orig >d/f",
     .left = Left::THE_WRITERS,
     .writers = "INCLUDE",
     .status = 2,
     .err = changed},
    {.what = "a writer appends just before the rename",
     .setup = "",
     .hook = "[ $1 = renaming ] && echo /b/p/more >>d/f",
     .left = Left::THE_WRITERS,
     .writers = "more",
     .status = 2,
     .err = changed},
    {.what = "a writer renames another file over it before the rename",
     .setup = "",
     .hook = "[ $1 = renaming ] && cp -p d/f d/g && echo /b/p/more >>d/g && "
             "mv d/g d/f",
     .left = Left::THE_WRITERS,
     .writers = "more",
     .status = 2,
     .err = changed},
    {.what = "an ACL and a user attribute",
     .setup = "setfacl -m u:nobody:rw d/f && setfattr -n user.test -v x d/f"},
    {.what = "no default ACL of the directory on the new file",
     .setup = "setfacl -d -m u:nobody:rwx d"},
    {.what = "a file capability", .setup = "setcap cap_net_raw+ep d/f"},
    {.what = "set-user-ID and set-group-ID kept for their owner, not root",
     .setup = "chown -R nobody:nogroup d && chmod 6755 d/f",
     .as_nobody = true},
    {.what = "a setgid directory of another group, as root",
     .setup = "chgrp nogroup d && chmod g+s d"},
    {.what = "a setgid directory of another group, as the owner",
     .setup = "chown -R nobody:nogroup d && chgrp root d && chmod g+s d",
     .as_nobody = true},
    {.what = "a group the user may not give",
     .setup = "chown -R nobody:nogroup d && chgrp root d/f",
     .as_nobody = true,
     .left = Left::ORIGINAL,
     .status = 2,
     .err = "d/f: could not keep the group 0 (Operation not permitted): left "
            "unchanged\n" +
            done_none},
    {.what = "a group the user may not give, with force",
     .setup = "chown -R nobody:nogroup d && chgrp root d/f",
     .options = {"--force"},
     .as_nobody = true,
     .err = "d/f: warning: replaced without the group 0 (Operation not "
            "permitted)\n" +
            done_one,
     .rights_kept = false,
     .after = "stat -c %U:%G d/f",
     .after_out = "nobody:nogroup\n"},
    {.what = "a capability the user may not set",
     .setup = "chown -R nobody:nogroup d && setcap cap_net_raw+ep d/f",
     .as_nobody = true,
     .left = Left::ORIGINAL,
     .status = 2,
     .err = "d/f: could not keep the attribute \"security.capability\" "
            "(Operation not permitted): left unchanged\n" +
            done_none},
    {.what = "SIGTERM while written, an unnamed temporary file",
     .setup = "",
     .hook = "[ $1 = copied ] && kill -TERM $PPID",
     .left = Left::ORIGINAL,
     .status = 128 + 15,
     .err = ""},
    {.what = "SIGTERM just before the rename",
     .setup = "",
     .hook = "[ $1 = renaming ] && kill -TERM $PPID",
     .left = Left::ORIGINAL,
     .status = 128 + 15,
     .err = ""},
    // An unnamed temporary file is given its name only in the rename, so
    // nothing is left by a kill at either point.
    {.what = "SIGKILL while written, an unnamed temporary file",
     .setup = "",
     .hook = "[ $1 = copied ] && kill -KILL $PPID",
     .left = Left::ORIGINAL,
     .status = 128 + 9,
     .err = ""},
    {.what = "SIGKILL just before the rename, an unnamed temporary file",
     .setup = "",
     .hook = "[ $1 = renaming ] && kill -KILL $PPID",
     .left = Left::ORIGINAL,
     .status = 128 + 9,
     .err = ""},
    {.what = "SIGINT while written, a named temporary file",
     .setup = "",
     .hook = "[ $1 = copied ] && kill -INT $PPID",
     .named_temp = true,
     .left = Left::ORIGINAL,
     .status = 128 + 2,
     .err = ""},
    {.what = "SIGHUP as the owner, not root",
     .setup = "chown -R nobody:nogroup d && chmod 4755 d/f",
     .hook = "[ $1 = copied ] && kill -HUP $PPID",
     .as_nobody = true,
     .named_temp = true,
     .left = Left::ORIGINAL,
     .status = 128 + 1,
     .err = ""},
    {.what = "the file size limit, an unnamed temporary file",
     .setup = "",
     .file_size_limit = 4000,
     .left = Left::ORIGINAL,
     .status = 2,
     .err = "d/f: File too large\n" + done_none},
    {.what = "the file size limit, a named temporary file",
     .setup = "",
     .named_temp = true,
     .file_size_limit = 4000,
     .left = Left::ORIGINAL,
     .status = 2,
     .err = "d/f: File too large\n" + done_none},
    {.what = "the directory swapped for a symbolic link before the rename",
     .setup = "mkdir other && cp d/f other/f",
     .hook = "[ $1 = renaming ] && mv d d.old && ln -s other d",
     .checked = "d.old/f",
     .after = "cmp d/f d.old/f.orig && test -L d && echo same",
     .after_out = "same\n"},
    {.what = "a read-only file",
     .setup = "chmod 444 d/f",
     .left = Left::ORIGINAL,
     .status = 2,
     .err =
         "d/f: read-only (--force replaces it): left unchanged\n" + done_none},
    {.what = "a read-only file, with force",
     .setup = "chmod 444 d/f",
     .options = {"--force"}},
    {.what = "a read-only file system",
     .setup = "",
     .read_only_mount = true,
     .left = Left::ORIGINAL,
     .status = 2,
     .err = "d/f: on a read-only file system: left unchanged\n" + done_none},
    {.what = "a read-only file system, with force",
     .setup = "chmod 444 d/f",
     .options = {"--force"},
     .read_only_mount = true,
     .left = Left::ORIGINAL,
     .status = 2,
     .err = "d/f: on a read-only file system: left unchanged\n" + done_none},
};

// The command that runs the rest of its arguments with d mounted
// read-only, in a mount namespace of their own.
const char *const read_only_d =
    "mount --bind d d && mount -o remount,bind,ro d && exec \"$@\"";

// Whether this process may make such a mount (root, and a kernel and
// container that allow mount namespaces).
bool may_mount_read_only(const std::string &dir)
{
    const Outcome o =
        run("/usr/bin/unshare",
            {.args = {"--mount", "/bin/sh", "-c", read_only_d, "sh", "true"},
             .map = std::nullopt,
             .cwd = dir});
    return o.status == 0;
}

// GoogleTest finds this by its argument type and prints the row's description instead of its
// bytes.
void PrintTo(const Row &row, std::ostream *os)
{
    *os << row.what;
}

class RewriteFault : public testing::TestWithParam<Row> {};

TEST_P(RewriteFault, OriginalIntactOrExactlyRewritten)
{
#ifndef DIRWARP_TEST_HOOKS
    if (*GetParam().hook != '\0')
        GTEST_SKIP() << "dirwarp-map built without DIRWARP_TEST_HOOKS";
#endif
    const Row &row = GetParam();
    const std::string setup = row.setup;
    if (geteuid() != 0 &&
        (row.as_nobody || setup.find("chown") != std::string::npos ||
         setup.find("chgrp") != std::string::npos ||
         setup.find("setcap") != std::string::npos))
        GTEST_SKIP() << "takes root, to act for another user";
    const Tree tree({Entry{"d/f", original()}});
    const std::string &dir = tree.dir();
    shell(dir, std::string("chmod 755 . && cp d/f d/f.orig && ") +
                   (*row.setup != '\0' ? row.setup : "true"));
    const std::string before = rights(dir, "d/f");
    const ino_t was = inode(tree.path("d/f"));

    Call how{.map = map, .cwd = dir, .file_size_limit = row.file_size_limit};
    const char *program = tool;
    if (row.read_only_mount) {
        if (!may_mount_read_only(dir))
            GTEST_SKIP() << "cannot mount a directory read-only here (takes "
                            "root and mount namespaces, and unshare)";
        program = "/usr/bin/unshare";
        how.args = {"--mount", "/bin/sh", "-c", read_only_d, "sh", tool};
    } else if (row.as_nobody) {
        program = "/usr/bin/setpriv";
        how.args = {"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                    tool};
    }
    how.args.emplace_back("rewrite");
    how.args.insert(how.args.end(), row.options.begin(), row.options.end());
    how.args.emplace_back("d/f");
    how.env = {"ASAN_OPTIONS=verify_asan_link_order=0"};
    if (*row.hook != '\0')
        how.env.push_back(std::string("DIRWARP_TEST_HOOK=") + row.hook);
    if (row.named_temp)
        how.env.emplace_back("DIRWARP_TEST_NAMED_TEMP=1");
    EXPECT_EQ(run(program, how), (Outcome{"", row.err, row.status}));

    const std::string now = tree.read(row.checked);
    switch (row.left) {
    case Left::ORIGINAL:
        EXPECT_EQ(now, original());
        EXPECT_EQ(inode(tree.path(row.checked)), was) << "the file itself";
        break;
    case Left::REWRITTEN:
        EXPECT_EQ(now, rewritten());
        break;
    case Left::THE_WRITERS:
        EXPECT_NE(now.find(row.writers), std::string::npos) << now;
        EXPECT_EQ(now.find("/a/longer"), std::string::npos) << now;
        break;
    }
    if (row.rights_kept) {
        EXPECT_EQ(rights(dir, row.checked), before);
    }
    if (*row.after != '\0') {
        EXPECT_EQ(shell(dir, row.after), row.after_out);
    }
    for (const std::string &name : tree.names())
        EXPECT_EQ(name.find(".dirwarp-map-"), std::string::npos) << name;
}

INSTANTIATE_TEST_SUITE_P(Rows, RewriteFault, testing::ValuesIn(rows),
                         case_name<testing::TestParamInfo<Row>>);

} // namespace
