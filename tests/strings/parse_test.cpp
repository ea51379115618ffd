// SPDX-License-Identifier: ISC

#include "dirwarp.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace dirwarp;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>; // new, old

// The entries of a list from the head, as (new_prefix, old_prefix).
Entries entries_of(const prefix_map *map)
{
    Entries all;
    for (; map != nullptr; map = map->next) {
        // Checks the stored lengths against the terminated strings; EXPECT rather than ASSERT lets
        // the walk go on after a mismatch.
        EXPECT_EQ(map->new_len, strlen(map->new_prefix));
        EXPECT_EQ(map->old_len, strlen(map->old_prefix));
        all.emplace_back(map->new_prefix, map->old_prefix);
    }
    return all;
}

struct Valid {
    const char *value;
    // Expected entries from the head on, so in reverse of their order in value: "1=a:2=b" gives 2
    // first, then 1.
    Entries head_first;
};

class ParseValid : public testing::TestWithParam<Valid> {};

TEST_P(ParseValid, AddsEveryElementRightmostFirst)
{
    prefix_map *head = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(prefix_map_parse(&head, GetParam().value), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(entries_of(head), GetParam().head_first);
    prefix_map_clear(&head);
}

// Empty elements between colons add nothing, but a lone "=" adds an entry with two empty prefixes.
// Escapes are "%#" for '%', "%+" for '=' and "%." for ':', so "%#%+%.=%#" splits only at its bare
// '=' and gives "%=:" and "%".
INSTANTIATE_TEST_SUITE_P(
    Values, ParseValid,
    testing::Values(Valid{"", {}}, Valid{":::", {}}, Valid{"a=b", {{"a", "b"}}},
                    Valid{"=", {{"", ""}}}, Valid{":/x=/a::", {{"/x", "/a"}}},
                    Valid{"/x=/a:/y=/a/b", {{"/y", "/a/b"}, {"/x", "/a"}}},
                    Valid{"1=a:2=b:3=c", {{"3", "c"}, {"2", "b"}, {"1", "a"}}},
                    Valid{"/tmp%.build=/home/u%+1",
                          {{"/tmp:build", "/home/u=1"}}},
                    Valid{"%#%+%.=%#", {{"%=:", "%"}}},
                    Valid{"\xff\xfe=/\x80", {{"\xff\xfe", "/\x80"}}}));

class ParseRefused : public testing::TestWithParam<const char *> {};

// A refused value leaves entries from before the call in place, adds none,
// and quotes the whole value in its one message.
TEST_P(ParseRefused, RewindsAndReports)
{
    const char *value = GetParam();
    prefix_map *head = nullptr;
    ASSERT_EQ(prefix_map_push(&head, "/old", "/kept"), 1);
    // The head at the time of the call is the rewind point, and its address is part of the message
    // expected below.
    const prefix_map *before = head;

    testing::internal::CaptureStderr();
    EXPECT_EQ(prefix_map_parse(&head, value), 0);
    char expected[256];
    snprintf(expected, sizeof expected,
             "invalid value for prefix-map: '%s'; rewinding to: %p\n", value,
             static_cast<const void *>(before));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
    EXPECT_EQ(head, before);
    EXPECT_EQ(entries_of(head), (Entries{{"/old", "/kept"}}));
    prefix_map_clear(&head);
}

// Refused are an element without '=' or with a second bare one, and a '%' not followed by '#', '+'
// or '.', on either side. In "/x=/a:bad:/y=/b" the good first element must go too.
INSTANTIATE_TEST_SUITE_P(Values, ParseRefused,
                         testing::Values("/x", "/x=/a=/b", "/x=/a%", "/x=%z",
                                         "a=b%", "a=%", "%=b", "a=b%%#",
                                         "/x=/a:bad:/y=/b", "/x=/a:/y=/b:%"));

TEST(Parse, EmptyListRewindPointPrintsAsNil)
{
    prefix_map *head = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(prefix_map_parse(&head, "/x=/a:bad"), 0);
    // glibc prints a null %p as "(nil)".
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "invalid value for prefix-map: '/x=/a:bad'; rewinding to: (nil)\n");
    EXPECT_EQ(head, nullptr);
}

TEST(Parse, LeavesTheCallersTextIntact)
{
    const std::string value = "/a%.b=/c:/d=/e";
    std::string copy = value;
    prefix_map *head = nullptr;
    EXPECT_EQ(prefix_map_parse(&head, copy.c_str()), 1);
    // Decoding works in place, so a parse run directly on this buffer would turn "%." into ":" and
    // fail here.
    EXPECT_EQ(copy, value);
    prefix_map_clear(&head);
}

TEST(Parse, UnquoteDecodesInPlace)
{
    // A writable array, as the decoded text overwrites it: each two-byte escape shrinks to one
    // byte, so 10 characters become 7.
    char side[] = "a%.b%+c%#d";
    EXPECT_EQ(prefix_map_parse_unquote(side), 1);
    EXPECT_STREQ(side, "a:b=c%d");
}

} // namespace
