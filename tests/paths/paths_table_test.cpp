// SPDX-License-Identifier: ISC
//
// The shared table of cases through dirwarp-paths' own decoder and both of
// its walks: the plain one over the pairs and the component index.

#include "case_table.hpp"
#include "index.hpp"
#include "map.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

using namespace dirwarp::paths;

namespace {

TEST(PathsTable, BothWalksGiveTheTablesResult)
{
    for (const RewriteCase &c : rewrite_cases()) {
        const auto pm = decode(c.map ? std::optional<std::string_view>(*c.map)
                                     : std::nullopt);
        ASSERT_TRUE(pm) << c;
        const PairIndex index(*pm);
        EXPECT_EQ(map_prefix(c.name, *pm), c.paths) << c;
        EXPECT_EQ(map_prefix(c.name, index), c.paths) << c;
        const Pair *pair = index.find(c.name);
        const size_t element =
            pair == nullptr ? 0 : static_cast<size_t>(pair - pm->data()) + 1;
        EXPECT_EQ(element, c.paths_element) << c;
    }
}

} // namespace
