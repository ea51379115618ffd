// SPDX-License-Identifier: ISC
//
// The C++ interface over the shared tables of cases, and what it adds to
// the C one: the result type, the unset variable, the pairs.

#include "case_table.hpp"

#include <dirwarp/map.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The map of a case: the value, or the variable when it is not set.
dirwarp::result<dirwarp::map> map_of(const RewriteCase &c)
{
    // An empty string is still a value to decode; only an absent one goes to the environment.
    if (c.map)
        return dirwarp::map::decode(*c.map);
    // Removes a variable inherited from the caller, which from_environ would otherwise read.
    unsetenv("BUILD_PATH_PREFIX_MAP");
    return dirwarp::map::from_environ();
}

TEST(CppInterface, RewriteTable)
{
    for (const RewriteCase &c : rewrite_cases()) {
        const auto map = map_of(c);
        // ASSERT leaves the test here, since the lines below use the map inside the result.
        ASSERT_TRUE(map) << c;
        // A decoded value counts as set, even an empty one; only the map made without the variable
        // does not.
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
        // Refers to the error inside map, so it is valid as long as map is.
        const dirwarp::error &e = map.error();
        EXPECT_EQ(e.element, c.element) << c;
        EXPECT_EQ(e.byte, c.byte) << c;
        // Offset and length must cut out a single element, so the piece may not contain the colon
        // that separates elements.
        EXPECT_EQ(c.map.substr(e.offset, e.length).find(':'), std::string::npos)
            << c;
        EXPECT_EQ(dirwarp::describe(e, c.map), c.description) << c;
        EXPECT_NE(std::string(e.reason()), "") << c;
    }
}

TEST(CppInterface, PairsInValueOrderDecoded)
{
    // Empty pieces at the front and between colons are skipped, which leaves three elements. The
    // value is split before escapes are decoded, so "%." gives a colon in element 2 without
    // dividing it, and "%+" gives "=" without ending a side.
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
    // Holds each special byte, and with "%." also text that looks like an escape. If "%" itself
    // were not escaped, that end would come back as a colon.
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
    // The second piece has no "=", so the variable is refused at element 2.
    setenv("BUILD_PATH_PREFIX_MAP", "/x=/a:/y", 1);
    const auto refused = dirwarp::map::from_environ();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, DIRWARP_ENOEQ);
    EXPECT_EQ(refused.error().element, 2U);
    unsetenv("BUILD_PATH_PREFIX_MAP");
}

TEST(CppInterface, QuoteShowsEveryByte)
{
    // The literal is split after \x01 because the following "b" would be read as another hex
    // digit. The length 8 is the number of bytes after the escapes are resolved. Control bytes and
    // \x7f come out as three octal digits, the newline as \n, and \xff unchanged.
    EXPECT_EQ(dirwarp::quote(std::string("a\x01"
                                         "b\"\\\n\x7f\xff",
                                         8)),
              "\"a\\001b\\\"\\\\\\n\\177\xff\"");
}

// An origin may be the empty name, which is not the same as none.
TEST(CppInterface, UnmapTellsTheEmptyOriginFromNone)
{
    // Element 1 has an empty source and puts "/x" in front; element 2 turns "/a" into "/y".
    const auto map = dirwarp::map::decode("/x=:/y=/a");
    ASSERT_TRUE(map);
    EXPECT_EQ(map->unmap(dirwarp::rule::strings, 2, "/y/b"), "/a/b");
    EXPECT_EQ(map->unmap(dirwarp::rule::paths, 2, "/y/b"), "/a/b");
    // Taking "/x" away leaves the empty name, which is a real origin by the strings rule. By the
    // paths rule an empty source gives none, so the next line expects nullopt for the same input.
    EXPECT_EQ(map->unmap(dirwarp::rule::strings, 1, "/x"), "");
    EXPECT_EQ(map->unmap(dirwarp::rule::paths, 1, "/x"), std::nullopt);
    // "/x/b" does not begin with "/y", so element 2 cannot have made it.
    EXPECT_EQ(map->unmap(dirwarp::rule::strings, 2, "/x/b"), std::nullopt);
}

TEST(CppInterface, CheckFromTheFirstElementAskedFor)
{
    // Both elements have the source "/a", so the first has no effect, and the second begins with a
    // blank.
    const std::string value = "/x=/a: /y=/a";
    const auto map = dirwarp::map::decode(value);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->check(value),
              "element 1 \"/x=/a\": it never decides: element 2, later, "
              "matches every name it matches\n"
              "element 2 \" /y=/a\": the replacement prefix begins with a "
              "blank\n");
    // The start only leaves out earlier warnings; the elements keep their numbers.
    EXPECT_EQ(map->check(value, 2),
              "element 2 \" /y=/a\": the replacement prefix begins with a "
              "blank\n");
    // One past the two elements is still a valid start and gives no text.
    EXPECT_EQ(map->check(value, 3), "");
}

TEST(CppInterface, MisuseThrowsTheOneErrorType)
{
    const auto map = dirwarp::map::decode("/x=/a");
    ASSERT_TRUE(map);
    // Runs a call and turns a thrown dirwarp::error into its code, or gives DIRWARP_OK when
    // nothing is thrown. An exception of another type is not caught here and fails the test.
    const auto code_of = [](auto &&call) -> int {
        try {
            call();
        } catch (const dirwarp::error &e) {
            // The one type is the C record too.
            const dirwarp_error &record = e;
            EXPECT_STREQ(e.what(), dirwarp_strerror(record.code));
            return record.code;
        }
        return DIRWARP_OK;
    };
    // The map has one element, so 0 and 2 are just outside the range.
    EXPECT_EQ(code_of([&] { (void)map->at(0); }), DIRWARP_EINVAL);
    EXPECT_EQ(code_of([&] { (void)map->at(2); }), DIRWARP_EINVAL);
    // The braces make a rule from a number that names none.
    EXPECT_EQ(code_of([&] { (void)map->apply(dirwarp::rule{3}, "/a"); }),
              DIRWARP_EINVAL);
    EXPECT_EQ(code_of([&] { (void)map->unmap(dirwarp::rule::paths, 0, "/x"); }),
              DIRWARP_EINVAL);
    EXPECT_EQ(code_of([&] { (void)map->unmap(dirwarp::rule::paths, 2, "/x"); }),
              DIRWARP_EINVAL);
    EXPECT_EQ(code_of([&] { (void)map->unmap(dirwarp::rule{3}, 1, "/x"); }),
              DIRWARP_EINVAL);
    // A valid value, but not the one this map was decoded from.
    EXPECT_EQ(code_of([&] { (void)map->check("/x=/a:/y=/b"); }),
              DIRWARP_EINVAL);
    EXPECT_EQ(code_of([&] { (void)map->check("/x=/a", 0); }), DIRWARP_EINVAL);
    // Claims an element of 100 bytes in a value of two, so describing it has to be refused.
    const dirwarp_error foreign{DIRWARP_EESCAPE, 1, 0, 100, 50, {}};
    EXPECT_EQ(code_of([&] { (void)dirwarp::describe(foreign, "ab"); }),
              DIRWARP_EINVAL);
    // The value of a result that holds none is the error, thrown.
    const auto refused = dirwarp::map::decode("/x=/a:bad");
    EXPECT_EQ(code_of([&] { (void)refused.value(); }), DIRWARP_ENOEQ);
    EXPECT_EQ(refused.error().element, 2U);
    // A moved-from map is refused by the C interface, not followed.
    auto moved = dirwarp::map::decode("/x=/a");
    ASSERT_TRUE(moved);
    // Moves the map out but leaves the result object in place, so moved-> still reaches a map, now
    // emptied. taken must go on working on its own.
    const dirwarp::map taken = std::move(*moved);
    EXPECT_EQ(code_of([&] { (void)moved->strings("/a"); }), DIRWARP_EINVAL);
    EXPECT_EQ(taken.strings("/a/b").str(), "/x/b");
}

TEST(CppInterface, FromPairsNeedsNoEscaping)
{
    // The strings are given as they are: "%", "=" and ":" stand for themselves.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"/x", "/a:b=c%"}, {"=:", "/e"}, {"/y", "/a:b=c%/d"}};
    const auto map = dirwarp::map::from_pairs(pairs);
    ASSERT_TRUE(map);
    ASSERT_EQ(map->size(), 3U);
    EXPECT_EQ(map->at(1).source, "/a:b=c%");
    EXPECT_EQ(map->at(2).replacement, "=:");
    // Pairs 1 and 3 both match this name, and the later one decides.
    EXPECT_EQ(map->strings("/a:b=c%/d/f").str(), "/y/f");
    // The paths rule takes the doubled slash as one. Pair 3 needs a component "d" and does not
    // match, so pair 1 applies.
    EXPECT_EQ(map->paths("/a:b=c%//f").str(), "/x/f");
    using namespace std::string_literals;
    // The s suffix keeps the NUL in the string; a plain literal would be cut to "/y". The NUL is
    // then the third byte, reported as byte 3 of pair 2.
    const std::vector<std::pair<std::string, std::string>> nul = {
        {"/x", "/a"}, {"/y\0"s, "/b"}};
    const auto refused = dirwarp::map::from_pairs(nul);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, DIRWARP_ENUL);
    EXPECT_EQ(refused.error().element, 2U);
    EXPECT_EQ(refused.error().byte, 3U);
}

TEST(CppInterface, FromEnvironGivesTheValueItRead)
{
    setenv("BUILD_PATH_PREFIX_MAP", "/x=/a:%z=b", 1);
    // Starts with other text, so the checks show that from_environ replaces it.
    std::string value = "stale";
    const auto map = dirwarp::map::from_environ(&value);
    ASSERT_FALSE(map);
    // The value is handed over although it was refused, because describe needs it to quote the
    // element.
    EXPECT_EQ(value, "/x=/a:%z=b");
    EXPECT_EQ(dirwarp::describe(map.error(), value),
              R"(element 2 "%z=b": "%z" at byte 1 is no escape )"
              R"((%. is ":", %+ is "=", %# is "%"))");
    unsetenv("BUILD_PATH_PREFIX_MAP");
    const auto unset = dirwarp::map::from_environ(&value);
    ASSERT_TRUE(unset);
    EXPECT_FALSE(unset->is_set());
    // An unset variable empties the string, just as an empty variable would, so is_set() is what
    // tells the two apart.
    EXPECT_EQ(value, "");
}

} // namespace
