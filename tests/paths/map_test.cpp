// SPDX-License-Identifier: ISC

#include "index.hpp"
#include "map.hpp"
#include "random.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace dirwarp::paths;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>; // dst, src

// When error is set, pairs is left empty and not compared. An absent value (nullopt) and an empty
// one are separate cases, though both must decode to no pairs.
struct DecodeCase {
    std::optional<std::string_view> value;
    Pairs pairs;
    const char *error; // nullptr when the value is valid
};

class Decode : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, PairsOrError)
{
    const DecodeCase &c = GetParam();
    const auto pm = decode(c.value);
    // The error branch returns early because a refused value has no pairs to walk.
    if (c.error != nullptr) {
        ASSERT_FALSE(pm) << c.value.value_or("(absent)");
        EXPECT_STREQ(pm.error(), c.error) << c.value.value_or("(absent)");
        return;
    }
    // A fatal check is needed here, since the loop below dereferences pm.
    ASSERT_TRUE(pm) << c.value.value_or("(absent)") << ": " << pm.error();
    Pairs got;
    // Copying into plain string pairs lets one EXPECT_EQ compare the whole list, order included.
    for (const Pair &p : *pm)
        got.emplace_back(p.dst, p.src);
    EXPECT_EQ(got, c.pairs);
}

constexpr const char *too_few_or_many = "either too few or too many '='";
constexpr const char *bad_escape = "invalid %-escape sequence";

// Elements are split at ':' and empty ones are skipped, so "::/x=/a::" gives one pair, while "="
// is a real pair of two empty strings. Escapes are undone after the split: in "a%.b=c%+d%#" the
// codes stand for ':', '=' and '%', giving "a:b" and "c=d%".
INSTANTIATE_TEST_SUITE_P(
    Values, Decode,
    testing::Values(
        DecodeCase{std::nullopt, {}, nullptr}, DecodeCase{"", {}, nullptr},
        DecodeCase{":::", {}, nullptr},
        DecodeCase{"/x=/a:/y=/a/b", {{"/x", "/a"}, {"/y", "/a/b"}}, nullptr},
        DecodeCase{"=", {{"", ""}}, nullptr},
        DecodeCase{"::/x=/a::", {{"/x", "/a"}}, nullptr},
        DecodeCase{"a%.b=c%+d%#", {{"a:b", "c=d%"}}, nullptr},
        DecodeCase{"\xff\xfe=\x80", {{"\xff\xfe", "\x80"}}, nullptr},
        DecodeCase{"/x", {}, too_few_or_many},
        DecodeCase{"/x=/a=/b", {}, too_few_or_many},
        DecodeCase{"a:b=c", {}, too_few_or_many},
        DecodeCase{"/x=/a:bad", {}, too_few_or_many},
        DecodeCase{"/x=/a%", {}, bad_escape},
        DecodeCase{"/x=%z", {}, bad_escape}, DecodeCase{"%=b", {}, bad_escape},
        DecodeCase{"a=%#%", {}, bad_escape}, DecodeCase{"a=%%", {}, bad_escape},
        // The first bad element decides the message.
        DecodeCase{"a=%z:b", {}, bad_escape},
        DecodeCase{"b:a=%z", {}, too_few_or_many}));

// Position decides, not length: with "/a" last, "/a/b/c" becomes "/x/b/c" although "/a/b" is the
// longer match. A name without a match keeps even its trailing slashes, as "/q//" shows.
TEST(MapPrefix, LastMatchingPairWins)
{
    const PrefixMap pm{{"/x", "/a"}, {"/y", "/a/b"}};
    EXPECT_EQ(map_prefix("/a/b/c", pm), "/y/c");
    EXPECT_EQ(map_prefix("/a/c", pm), "/x/c");
    EXPECT_EQ(map_prefix("/q//", pm), "/q//");
    const PrefixMap reversed{{"/y", "/a/b"}, {"/x", "/a"}};
    EXPECT_EQ(map_prefix("/a/b/c", reversed), "/x/b/c");
}

} // namespace

namespace {

// The component index must give map_prefix the very result of the plain
// walk from the last pair to the first, for every map and path.
class IndexAgreesWithWalk : public testing::TestWithParam<size_t> {
  protected:
    // Each parameter gets a fresh fixture, so each size starts from the same generator state
    // whatever ran before it.
    Random rng{4242};

    // Bytes that make ROOT, DOT, DOTDOT, NAMEs, "//" runs and "." pieces.
    std::string path(size_t max_len)
    {
        static const char alphabet[] = "//..ab";
        std::string t(rng.below(max_len + 1), ' ');
        for (char &c : t)
            c = alphabet[rng.below(6)];
        return t;
    }
};

TEST_P(IndexAgreesWithWalk, RandomMapsAndPaths)
{
    const size_t pairs = GetParam();
    // The plain walk may visit every pair for every path, so the 10000-pair map gets 2 rounds
    // instead of 30.
    for (int round = 0; round < (pairs > 1000 ? 2 : 30); ++round) {
        PrefixMap pm;
        // About one source in ten may be up to 40 bytes, longer than any path tried below (at most
        // 30).
        for (size_t i = 0; i < pairs; ++i)
            pm.push_back(Pair{path(3), path(rng.below(10) == 0 ? 40 : 8)});
        // Build the index after the last push_back: its find gives pointers into the pairs, which
        // a growing vector may move.
        const PairIndex index(pm);
        for (int n = 0; n < 300; ++n) {
            const std::string p = path(n % 10 == 0 ? 30 : 10);
            ASSERT_EQ(map_prefix(p, index), map_prefix(p, pm)) << p;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, IndexAgreesWithWalk,
                         testing::Values(0, 1, 2, 5, 64, 130, 10000));

} // namespace
