// SPDX-License-Identifier: ISC
//
// file_name_test.cpp - names shown as they are when they cannot be
// misread, else quoted, alone and as a chain of members.

#include "common/text/file_name.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using dirwarp::tool::shown_chain;
using dirwarp::tool::shown_name;

struct NameCase {
    std::string name;
    std::string shown;
};

class ShownName : public testing::TestWithParam<NameCase> {};

TEST_P(ShownName, AsItIsOrQuoted)
{
    EXPECT_EQ(shown_name(GetParam().name), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShownName,
    testing::Values(
        NameCase{"/b/p/q.c", "/b/p/q.c"},
        NameCase{"a b!c\"", "a b!c\""}, // "!" counts only in a chain
        NameCase{"\xc3\xa9\xe2\x82\xac", "\xc3\xa9\xe2\x82\xac"},
        NameCase{"", R"("")"},
        NameCase{"a:1", R"("a:1")"}, // would read as a line number
        NameCase{"a\\b", R"("a\\b")"},
        NameCase{"\"a", R"("\"a")"}, // else a quoted name is ambiguous
        NameCase{"a\nb\tc", R"("a\nb\tc")"},
        NameCase{"a\x1b[2J", R"("a\033[2J")"}, NameCase{"a\x7f", R"("a\177")"},
        NameCase{"a\xc2\x9b", R"("a\302\233")"}, // CSI in UTF-8
        NameCase{"a\x9b", R"("a\233")"},         // CSI as a byte
        // Quoted for the stray byte, which the quote leaves as it is.
        NameCase{"a\xe9", "\"a\xe9\""}, NameCase{"a\xc3", "\"a\xc3\""}));

struct ChainCase {
    std::vector<std::string> chain;
    std::string shown;
};

class ShownChain : public testing::TestWithParam<ChainCase> {};

TEST_P(ShownChain, MembersAfterBangs)
{
    EXPECT_EQ(shown_chain(GetParam().chain), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShownChain,
    testing::Values(ChainCase{{"a!b.tar"}, "a!b.tar"},
                    ChainCase{{"p.deb", "data.tar", "./usr/bin/x"},
                              "p.deb!data.tar!./usr/bin/x"},
                    ChainCase{{"a!b.tar", "m"}, R"("a!b.tar"!m)"},
                    ChainCase{{"p.a", "x!y.o"}, R"(p.a!"x!y.o")"},
                    ChainCase{{"p.a", "m:1", "\x9b"}, R"(p.a!"m:1"!"\233")"}));

} // namespace
