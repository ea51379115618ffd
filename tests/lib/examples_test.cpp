// SPDX-License-Identifier: ISC
//
// The rewrite examples of the README, one on the C interface and one on
// the C++ interface, run as processes through one table: both must print
// the same, but for their own names in messages.

#include "cases.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace {

struct Example {
    const char *name;
    const char *path;
};

const Example examples[] = {{"rewrite-c", REWRITE_C},
                            {"rewrite-cpp", REWRITE_CPP}};

// A row's standard error says "@" for the program's name.
struct Row {
    const char *what;
    Call how;
    std::string out;
    std::string err;
    int status;
};

std::string named(std::string text, const std::string &name)
{
    for (size_t at = text.find('@'); at != std::string::npos;
         at = text.find('@', at + name.size()))
        text.replace(at, 1, name);
    return text;
}

const std::string usage = "usage: @ [-m MAP] NAME...\n";

const Row rows[] = {
    {"both rules from the variable",
     {.args = {"/a//b/", "/a/b/c", "/ab", "/a"}, .map = "/x=/a:/y=/a/b"},
     "/x//b/\t/y/\n/y/c\t/y/c\n/ab\t/ab\n/x\t/x/\n",
     "",
     0},
    {"a value given instead of the variable",
     {.args = {"-m", "/s=/home/u", "/home/u/f", "/a/f"}, .map = "/x=/a"},
     "/s/f\t/s/f\n/a/f\t/a/f\n",
     "",
     0},
    {"unset variable, names unchanged",
     {.args = {"/a/b", "-m"}},
     "/a/b\t/a/b\n-m\t-m\n",
     "",
     0},
    {"refused variable",
     {.args = {"/a"}, .map = "/x=/a:bad"},
     "",
     "@: invalid BUILD_PATH_PREFIX_MAP: element 2 \"bad\": no \"=\"\n",
     1},
    {"refused value",
     {.args = {"-m", "/x=/a%z", "/a"}},
     "",
     "@: invalid map: element 1 \"/x=/a%z\": \"%z\" at byte 6 is no escape "
     "(%. is \":\", %+ is \"=\", %# is \"%\")\n",
     1},
    {"no name", {.map = "/x=/a"}, "", usage, 2},
    {"value but no name", {.args = {"-m", "/x=/a"}}, "", usage, 2},
    {"output fails",
     {.args = {"/a"}, .map = "/x=/a", .out = Stdout::DEV_FULL},
     "",
     "@: standard output: No space left on device\n",
     1},
};

class Examples : public testing::TestWithParam<std::tuple<Example, Row>> {};

TEST_P(Examples, Run)
{
    const auto &[example, row] = GetParam();
    const Outcome expected{row.out, named(row.err, example.name), row.status};
    EXPECT_EQ(run(example.path, row.how), expected) << row.what;
}

// "c_RefusedValue": the program's language and the row.
std::string test_name(const testing::TestParamInfo<Examples::ParamType> &info)
{
    struct Named {
        const char *what;
    };
    const std::string program = std::get<0>(info.param).name;
    const Named row{std::get<1>(info.param).what};
    return program.substr(program.find('-') + 1) + "_" +
           case_name(testing::TestParamInfo<Named>(row, 0));
}

INSTANTIATE_TEST_SUITE_P(Rewrite, Examples,
                         testing::Combine(testing::ValuesIn(examples),
                                          testing::ValuesIn(rows)),
                         test_name);

} // namespace
