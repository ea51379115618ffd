// SPDX-License-Identifier: ISC
//
// The shared tables of cases through the three programs: each name as
// dirwarp-strings prints it in both modes, as dirwarp-paths prints it, and
// as dirwarp-map explains it; each refused value with each program's
// message.

#include "case_table.hpp"
#include "run.hpp"

#include <dirwarp/map.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

// The value goes into the message raw, without quoting or escaping, and both modes of the tool are
// held to this same text.
std::string strings_refusal(const std::string &value)
{
    return "invalid value for prefix-map: '" + value +
           "'; rewinding to: (nil)\nparse_prefix_map failed\n";
}

// Two codes share the message about '='; every other code counts as an escape error, so a new kind
// of refusal in the table needs its own branch here.
std::string paths_refusal(const std::string &code)
{
    return code == "ENOEQ" || code == "EMANYEQ"
               ? "either too few or too many '='\n"
               : "invalid %-escape sequence\n";
}

// Elements count from 1, since 0 stands for no match: 2 gives "by element 2".
std::string decided(size_t element)
{
    return element == 0 ? "no element matched"
                        : "by element " + std::to_string(element);
}

template <typename Info> std::string line_name(const Info &info)
{
    return "Line" + std::to_string(info.param.line);
}

class RewriteTable : public testing::TestWithParam<RewriteCase> {};

TEST_P(RewriteTable, StringsArgumentMode)
{
    const RewriteCase &c = GetParam();
    if (c.name.starts_with('-'))
        GTEST_SKIP() << "a first argument beginning with - selects stdin mode";
    EXPECT_EQ(run(DIRWARP_STRINGS, {.args = {c.name}, .map = c.map}),
              (Outcome{c.strings + "\n", "", 0}))
        << c;
}

TEST_P(RewriteTable, StringsStdinMode)
{
    const RewriteCase &c = GetParam();
    // The first input line is always the map, so an unset map cannot be expressed, and a newline
    // in either value would split it. The length 2 is needed to get the NUL into the search set,
    // because a plain literal would end there.
    if (!c.map || c.map->find('\n') != std::string::npos ||
        c.name.find_first_of(std::string("\n\0", 2)) != std::string::npos)
        GTEST_SKIP() << "not a case a line of input can carry";
    EXPECT_EQ(run(DIRWARP_STRINGS,
                  {.args = {"-"}, .input = *c.map + "\n" + c.name + "\n"}),
              (Outcome{c.strings + "\n", "", 0}))
        << c;
}

TEST_P(RewriteTable, Paths)
{
    const RewriteCase &c = GetParam();
    EXPECT_EQ(run(DIRWARP_PATHS, {.args = {c.name}, .map = c.map}),
              (Outcome{c.paths + "\n", "", 0}))
        << c;
}

// The expected text is put together from the columns that the other tests of this table check, so
// explain must agree with what the two tools really print. The note on stdin mode belongs to the
// dirwarp-strings line alone.
TEST_P(RewriteTable, MapExplain)
{
    const RewriteCase &c = GetParam();
    const std::string expected =
        dirwarp::quote(c.name) +
        "\n  dirwarp-strings: " + dirwarp::quote(c.strings) + ", " +
        decided(c.strings_element) +
        // explain shows argument mode, and says where a first argument
        // would select stdin mode instead
        (c.name.starts_with('-')
             ? " (as the first argument it selects stdin mode instead)"
             : "") +
        "\n  dirwarp-paths: " + dirwarp::quote(c.paths) + ", " +
        decided(c.paths_element) + "\n";
    EXPECT_EQ(run(DIRWARP_MAP, {.args = {"explain", c.name}, .map = c.map}),
              (Outcome{expected, "", 0}))
        << c;
}

INSTANTIATE_TEST_SUITE_P(Cases, RewriteTable,
                         testing::ValuesIn(rewrite_cases()),
                         line_name<testing::TestParamInfo<RewriteCase>>);

class RefusedTable : public testing::TestWithParam<RefusedCase> {
  protected:
    // A skip in SetUp keeps the test body from running, so this one check covers every test of the
    // suite.
    void SetUp() override
    {
        if (GetParam().code == "ENUL")
            GTEST_SKIP() << "no environment string holds a NUL";
    }
};

// The name /a is harmless in itself, so the refusal comes from the map alone, and the empty output
// shows that no name was printed before it.
TEST_P(RefusedTable, Strings)
{
    const RefusedCase &c = GetParam();
    const Outcome refused{"", strings_refusal(c.map), 1};
    EXPECT_EQ(run(DIRWARP_STRINGS, {.args = {"/a"}, .map = c.map}), refused)
        << c;
    // A newline would end the map line early, and the tool would then see a different map.
    if (c.map.find('\n') == std::string::npos) {
        EXPECT_EQ(
            run(DIRWARP_STRINGS, {.args = {"-"}, .input = c.map + "\n/a\n"}),
            refused)
            << c;
    }
}

TEST_P(RefusedTable, Paths)
{
    const RefusedCase &c = GetParam();
    EXPECT_EQ(run(DIRWARP_PATHS, {.args = {"/a"}, .map = c.map}),
              (Outcome{"", paths_refusal(c.code), 1}))
        << c;
}

// Unlike the other two programs, dirwarp-map is expected to give the specific reason, which the
// table holds as the description.
TEST_P(RefusedTable, Map)
{
    const RefusedCase &c = GetParam();
    EXPECT_EQ(
        run(DIRWARP_MAP, {.args = {"list"}, .map = c.map}),
        (Outcome{"", "invalid BUILD_PATH_PREFIX_MAP: " + c.description + "\n",
                 1}))
        << c;
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedTable,
                         testing::ValuesIn(refused_cases()),
                         line_name<testing::TestParamInfo<RefusedCase>>);

} // namespace
