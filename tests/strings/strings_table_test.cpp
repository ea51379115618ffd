// SPDX-License-Identifier: ISC
//
// The shared table of cases through dirwarp-strings' own parser and list:
// prefix_map_remap_alloc gives every name as the table has it.

#include "case_table.hpp"
#include "dirwarp.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

using Rules = std::vector<std::pair<std::string, std::string>>; // key, with

// What stdin mode matches by, parsed either way: from the list, head
// first, or straight into rules.  Nothing when the value is refused.
std::optional<Rules> by_list(const std::string &value)
{
    prefix_map *head = nullptr;
    if (prefix_map_add_value(&head, value.c_str()) == 0)
        return std::nullopt;
    Rules rules;
    for (const prefix_map *map = head; map != nullptr; map = map->next)
        rules.emplace_back(
            std::string(map->old_prefix, prefix_map_detail::match_len(map)),
            std::string(map->new_prefix, map->new_len));
    prefix_map_clear(&head);
    return rules;
}

std::optional<Rules> by_rules(const std::string &value)
{
    prefix_map_detail::stdin_rules parsed;
    if (prefix_map_parse_rules(value.c_str(), &parsed) == 0)
        return std::nullopt;
    Rules rules;
    for (size_t i = 0; i < parsed.count; ++i)
        rules.emplace_back(parsed.rules[i].key, parsed.rules[i].replacement);
    free(parsed.storage);
    return rules;
}

// Stdin mode parses the value straight into its rules, and falls back to
// the list's parser, which reports, for a value it does not take: both
// must take the same values and give the same rules.
TEST(StringsTable, RulesParsedStraightAreTheLists)
{
    std::vector<std::string> values;
    for (const RewriteCase &c : rewrite_cases())
        values.push_back(c.map.value_or(""));
    for (const RefusedCase &c : refused_cases())
        values.push_back(c.map);
    // Short values of the bytes that mean something, with a fixed seed.
    std::mt19937 rng(2027);
    const std::string_view alphabet = "/a:=%.+#";
    for (int i = 0; i < 20000; ++i) {
        std::string v(rng() % 12, ' ');
        for (char &c : v)
            c = alphabet[rng() % alphabet.size()];
        values.push_back(v);
    }
    size_t taken = 0;
    for (const std::string &v : values) {
        if (v.find('\0') != std::string::npos)
            continue;
        const std::optional<Rules> list = by_list(v);
        EXPECT_EQ(by_rules(v), list) << v;
        taken += list.has_value() ? 1 : 0;
    }
    // Both kinds of value were met.
    EXPECT_GT(taken, 100U);
    EXPECT_LT(taken, values.size() - 100);
}

} // namespace
