// SPDX-License-Identifier: ISC
//
// plans_test.cpp - the options planned for a map: which OLD=NEW pairs, in
// which order, for which element, and what the options cannot say.

#include "flags/flags.hpp"

#include "tree.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using dirwarp::tool::flags::Plan;
using dirwarp::tool::flags::prefix_plan;
using dirwarp::tool::flags::rustc_plan;

// (replacement, source) in value order.
using Pairs = std::vector<std::pair<std::string, std::string>>;

dirwarp::map map_of(const Pairs &pairs)
{
    return dirwarp::map::from_pairs(pairs).value();
}

// The plan a line an option or a shortfall, each with its element:
// "2 /nx/src=/R", "1 short: why [names]".
std::vector<std::string> lines(const Plan &plan)
{
    std::vector<std::string> out;
    for (const auto &p : plan.arguments)
        out.push_back(std::to_string(p.element) + " " + p.text);
    for (const auto &s : plan.shortfalls)
        out.push_back(std::to_string(s.element) + " short: " + s.why + " [" +
                      s.names + "]");
    return out;
}

enum class Compiler { gcc, clang, rustc };

struct PlanCase {
    const char *what;
    Compiler compiler;
    Pairs map;
    std::vector<std::string> plan;
};

Plan planned(const PlanCase &c)
{
    const dirwarp::map map = map_of(c.map);
    switch (c.compiler) {
    case Compiler::gcc:
        return prefix_plan(map, "gcc", false);
    case Compiler::clang:
        return prefix_plan(map, "clang", true);
    case Compiler::rustc:
        break;
    }
    return rustc_plan(map);
}

class Plans : public testing::TestWithParam<PlanCase> {};

TEST_P(Plans, PairsAndShortfalls)
{
    EXPECT_EQ(lines(planned(GetParam())), GetParam().plan) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Plans,
    testing::Values(
        // The source of element 1 lies under that of element 2, which wins
        // for its names: no option of its own.
        PlanCase{
            "shadowed, in order of length",
            Compiler::gcc,
            {{"/L", "/nx/src/lib"}, {"/R", "/nx/src"}, {"/G", "/nx/src/gen"}},
            {"2 /nx/src=/R", "3 /nx/src/gen=/G"}},
        PlanCase{"the root and trailing slashes",
                 Compiler::clang,
                 {{"/R/", "/nx/src/"}, {"/ROOT", ""}},
                 {"2 /=/ROOT/"}},
        PlanCase{"gcc: NEW holding =",
                 Compiler::gcc,
                 {{"/R", "/nx/src"}, {"/L=1", "/nx/src/lib"}},
                 {"1 /nx/src=/R",
                  "2 short: gcc ends OLD at the last \"=\", so NEW cannot "
                  "hold one [/nx/src/lib]"}},
        PlanCase{"clang: OLD holding =",
                 Compiler::clang,
                 {{"/R", "/nx/a=b"}},
                 {"1 short: clang ends OLD at the first \"=\", so OLD cannot "
                  "hold one [/nx/a=b]"}},
        PlanCase{"clang: an empty comp dir",
                 Compiler::clang,
                 {{"", "/nx/src"}},
                 {"1 /nx/src=",
                  "1 short: clang leaves out a DW_AT_comp_dir that would be "
                  "empty: compiled in \"/nx/src\", it names no directory []"}},
        PlanCase{"rustc: map order, TO joined with a slash",
                 Compiler::rustc,
                 {{"/R/", "/nx/src"}, {"/T", ""}, {"/S", "/nx/src/lib"}},
                 {"1 /nx/src=/R//", "2 /=/T/", "3 /nx/src/lib=/S",
                  "1 short: rustc writes the directory \"/nx/src\" itself "
                  "(when it is the working directory) as \"/R//\", not "
                  "\"/R/\" []"}},
        PlanCase{"rustc: TO holding =, a loose source",
                 Compiler::rustc,
                 {{"/E=", "/nx/e"}, {"/D", "/nx/a/./b"}},
                 {"2 /nx/a/./b=/D",
                  "1 short: rustc ends FROM at the last \"=\", so TO cannot "
                  "hold one [/nx/e]",
                  "2 short: rustc compares whole components, so it also "
                  "rewrites names that spell \"/nx/a/./b\" with other \"/\" "
                  "or \".\" pieces []"}}));

// A byte prefix takes the names beside a source that begin with it: each
// one found on disk gets an option that gives it the map's own answer.
TEST(Plans, SiblingsOnDiskKeepTheirNames)
{
    const Tree tree(
        {{"t/a/x", ""}, {"t/ab/y", ""}, {"t/a.c", ""}, {"t/b", ""}});
    const std::string a = tree.path("t/a");
    const Plan plan = prefix_plan(map_of({{"/A", a}}), "gcc", false);
    EXPECT_EQ(lines(plan), (std::vector<std::string>{
                               "1 " + a + "=/A", "1 " + a + "b=" + a + "b",
                               "1 " + a + ".c=" + a + ".c"}));
}

} // namespace
