// SPDX-License-Identifier: ISC
//
// map_module_test.cpp - dirwarp-map without its module, or with a file in
// its place that is none: the verbs that do not run in it work as ever,
// and scan and exec say what could not be loaded, with their status for a
// run that could not go on, before they do anything.

#include "map_tool.hpp"
#include "run.hpp"
#include "tree.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char *const tool = DIRWARP_MAP;

// A copy of dirwarp-map alone in a directory of its own, with, when
// given, these bytes in the module's place beside it.
class LoneProgram {
  public:
    explicit LoneProgram(const std::string *module = nullptr)
        : tree_(entries(module))
    {
        fs::permissions(program(), fs::perms::owner_all);
    }
    [[nodiscard]] std::string program() const
    {
        return tree_.path("bin/dirwarp-map");
    }
    [[nodiscard]] std::string dir() const { return tree_.path("bin"); }

  private:
    Tree tree_;

    static std::vector<Entry> entries(const std::string *module)
    {
        std::ostringstream bytes;
        bytes << std::ifstream(tool, std::ios::binary).rdbuf();
        std::vector<Entry> e{{"bin/dirwarp-map", bytes.str(), ""}};
        if (module != nullptr)
            e.push_back({"bin/dirwarp-map-audit.so", *module, ""});
        return e;
    }
};

bool installed_module()
{
    return fs::exists(DIRWARP_MODULE_INSTALLED);
}

TEST(MapModule, VerbsOutsideItWorkWithoutIt)
{
    const LoneProgram lone;
    const Call runs[] = {
        {.args = {"apply", "/a/b", "/q"}, .map = "/x=/a"},
        {.args = {"apply"}, .map = "/x=/a", .input = "/a/b\n/q\n"},
        {.args = {"apply", "--paths"}, .map = "/x=/a", .input = "/a//b\n"},
        {.args = {"check", "-"}, .input = "/x=/a:/x=/a\n"},
        {.args = {"explain", "/a/b"}, .map = "/x=/a"},
        {.args = {"flags", "gcc"}, .map = "/x=/a"},
        {.args = {"rewrite"}, .map = "/x=/a", .input = "at /a/b\n"},
        {.args = {"help", "scan"}},
        {.args = {"--version"}},
    };
    for (const Call &how : runs) {
        const Outcome want = run(tool, how);
        EXPECT_EQ(run(lone.program().c_str(), how), want) << how.args[0];
    }
}

TEST(MapModule, ScanAndExecSayItIsMissing)
{
    if (installed_module())
        GTEST_SKIP() << "a module is installed at " DIRWARP_MODULE_INSTALLED;
    const LoneProgram lone;
    const Tree out({{"leak", "built in /a/b\n", ""}});
    const std::string mark = out.path("ran");
    struct VerbRun {
        std::vector<std::string> args;
        int status;
    };
    const VerbRun runs[] = {
        {{"scan", "-e", "/a", out.path("leak")}, 2},
        {{"exec", "--scan=" + out.path("leak"), "touch", mark}, 125},
    };
    for (const VerbRun &v : runs) {
        const Outcome got =
            run(lone.program().c_str(), {.args = v.args, .map = "/x=/a"});
        const std::string head = "dirwarp-map: " + v.args[0] +
                                 ": cannot load dirwarp-map-audit.so in ";
        EXPECT_EQ(got.status, v.status) << got;
        EXPECT_EQ(got.out, "");
        EXPECT_TRUE(got.err.starts_with(head)) << got;
        EXPECT_NE(got.err.find(", " + lone.dir() + " or "), std::string::npos)
            << got;
        EXPECT_TRUE(got.err.ends_with(
            ": cannot open shared object file: No such file or directory\n"))
            << got;
    }
    EXPECT_FALSE(fs::exists(mark)) << "exec ran its command";
}

TEST(MapModule, AFileThatIsNoModuleIsNamed)
{
    const std::string junk(256, 'x');
    const LoneProgram lone(&junk);
    const Outcome got =
        run(lone.program().c_str(), {.args = {"scan", "."}, .map = "/x=/a"});
    EXPECT_EQ(got, (Outcome{"",
                            "dirwarp-map: scan: cannot load " + lone.dir() +
                                "/dirwarp-map-audit.so: invalid ELF header\n",
                            2}));
}

} // namespace
