// SPDX-License-Identifier: ISC
//
// The C++ interface over the shared tables of cases, and what it adds to
// the C one: the result type, the unset variable, the pairs.

#include "case_table.hpp"

#include <dirwarp/map.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The map of a case: the value, or the variable when it is not set.
dirwarp::result<dirwarp::map> map_of(const RewriteCase &c)
{
    if (c.map)
        return dirwarp::map::decode(*c.map);
    unsetenv("BUILD_PATH_PREFIX_MAP");
    return dirwarp::map::from_environ();
}

TEST(CppInterface, RewriteTable)
{
    for (const RewriteCase &c : rewrite_cases()) {
        const auto map = map_of(c);
        ASSERT_TRUE(map) << c;
        EXPECT_EQ(map->is_set(), c.map.has_value()) << c;
        const dirwarp::rewritten s = map->strings(c.name);
        const dirwarp::rewritten p = map->paths(c.name);
        EXPECT_EQ(s.str(), c.strings) << c;
        EXPECT_EQ(s.element, c.strings_element) << c;
        EXPECT_EQ(p.str(), c.paths) << c;
        EXPECT_EQ(p.element, c.paths_element) << c;
        // An unchanged name is the name itself, not a copy.
        if (!s.matched()) {
            EXPECT_EQ(s.tail.data(), c.name.data()) << c;
        }
    }
}

TEST(CppInterface, RefusedTable)
{
    for (const RefusedCase &c : refused_cases()) {
        const auto map = dirwarp::map::decode(c.map);
        ASSERT_FALSE(map) << c;
        const dirwarp::error &e = map.error();
        EXPECT_EQ(e.element, c.element) << c;
        EXPECT_EQ(e.byte, c.byte) << c;
        EXPECT_EQ(c.map.substr(e.offset, e.length).find(':'), std::string::npos)
            << c;
        EXPECT_EQ(dirwarp::describe(e, c.map), c.description) << c;
        EXPECT_NE(std::string(e.reason()), "") << c;
    }
}

TEST(CppInterface, PairsInValueOrderDecoded)
{
    const auto map = dirwarp::map::decode("::/x=/a:%#%.=%+::b=");
    ASSERT_TRUE(map);
    ASSERT_EQ(map->size(), 3U);
    EXPECT_EQ(map->at(1).replacement, "/x");
    EXPECT_EQ(map->at(1).source, "/a");
    EXPECT_EQ(map->at(2).replacement, "%:");
    EXPECT_EQ(map->at(2).source, "=");
    EXPECT_EQ(map->at(3).replacement, "b");
    EXPECT_EQ(map->at(3).source, "");
}

TEST(CppInterface, EncodedSidesRoundTrip)
{
    const std::string side = "/a:b=c%d%.";
    const auto map = dirwarp::map::decode(dirwarp::encode_side(side) + "=" +
                                          dirwarp::encode_side(side));
    ASSERT_TRUE(map);
    EXPECT_EQ(map->at(1).replacement, side);
    EXPECT_EQ(map->at(1).source, side);
}

TEST(CppInterface, VariableSetEmptyOrRefused)
{
    setenv("BUILD_PATH_PREFIX_MAP", "", 1);
    const auto empty = dirwarp::map::from_environ();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->is_set());
    EXPECT_EQ(empty->size(), 0U);
    setenv("BUILD_PATH_PREFIX_MAP", "/x=/a:/y", 1);
    const auto refused = dirwarp::map::from_environ();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, DIRWARP_ENOEQ);
    EXPECT_EQ(refused.error().element, 2U);
    unsetenv("BUILD_PATH_PREFIX_MAP");
}

TEST(CppInterface, QuoteShowsEveryByte)
{
    EXPECT_EQ(dirwarp::quote(std::string("a\x01"
                                         "b\"\\\n\x7f\xff",
                                         8)),
              "\"a\\001b\\\"\\\\\\n\\177\xff\"");
}

} // namespace
