// SPDX-License-Identifier: ISC
//
// The shared table of cases through dirwarp-strings' own parser and list:
// prefix_map_remap_alloc gives every name as the table has it.

#include "case_table.hpp"
#include "dirwarp.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace dirwarp;

namespace {

TEST(StringsTable, RemapGivesTheTablesResult)
{
    for (const RewriteCase &c : rewrite_cases()) {
        // The list reads NUL-terminated texts.
        if (c.name.find('\0') != std::string::npos)
            continue;
        prefix_map *head = nullptr;
        ASSERT_EQ(prefix_map_parse(&head, c.map.value_or("").c_str()), 1) << c;
        char *mapped = prefix_map_remap_alloc(head, c.name.c_str(), malloc);
        EXPECT_EQ(std::string(mapped), c.strings) << c;
        EXPECT_EQ(mapped == c.name.c_str(), c.strings_element == 0) << c;
        if (mapped != c.name.c_str())
            free(mapped);
        prefix_map_clear(&head);
    }
}

} // namespace
