// SPDX-License-Identifier: ISC
//
// examine_test.cpp - the examiner with a table of its own: the bytes an
// unpacker that wins the bid is handed, what it hands back, and the plain
// search of bytes no unpacker takes.

#include "scan/examine/examine.hpp"
#include "scan/examine/unpacker.hpp"
#include "search/occurrences.hpp"
#include "search/source.hpp"

#include <dirwarp/map.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_view_literals;
using namespace dirwarp::tool::examine;
using namespace dirwarp::tool::search;

// Keeps what the examiner reports, in the order it comes, so that a test can check it after the
// examination; members are only counted.
class Collected final : public Collector {
  public:
    void finding(Finding &&f) override { findings.push_back(std::move(f)); }
    void error(ScanError &&e) override { errors.push_back(std::move(e)); }
    void note(const Chain & /*chain*/, std::string text) override
    {
        notes.push_back(std::move(text));
    }
    void member() override { ++members; }

    std::vector<Finding> findings;
    std::vector<ScanError> errors;
    std::vector<std::string> notes;
    int members = 0;
};

// What the fake unpacker was handed last.
std::string handed;

// Reads all of source as its own, then hands back one member, which it
// examines in turn.
void examine_fake(Examiner &e, Source &source, Chain &chain)
{
    // Emptied first, so that it holds the bytes of the latest call alone.
    handed.clear();
    std::array<char, 100> block{};
    // The block is smaller than the longest content tested, so the bytes must arrive complete over
    // several reads. The loop ends at the end of the source and on a failed read alike.
    for (ssize_t n = 0; (n = source.read(block.data(), block.size())) > 0;)
        handed.append(block.data(), static_cast<size_t>(n));
    // The chain is shared with the caller: the name is pushed before the member is examined, so
    // findings carry the path f, inner, and popped after it, so the caller gets its chain back
    // unchanged.
    chain.push_back("inner");
    e.member();
    MemorySource inner("see /b/p/y.c");
    e.examine(inner, chain);
    chain.pop_back();
}

// The only unpacker these tests know; bytes not starting with "FAKE" find no bidder.
constexpr std::array table{
    Unpacker{"fake",
             [](std::string_view head) { return head.starts_with("FAKE"); },
             examine_fake},
};

// Members are initialised in the order they are declared, and that order matters: keys_ is built
// from map_, and sought_ points at keys_. In the lists of sought_, slot 0 is a filler because
// elements count from 1, so slot 1 pairs "/b/p" with "/s".
class ExamineTest : public testing::Test {
  protected:
    ExamineTest()
        : map_(dirwarp::map::decode("/s=/b/p").value()),
          keys_(map_), sought_{&keys_, {"", "/b/p"}, {std::nullopt, "/s"}, true}
    {
        // The string is global and outlives each test, so a test that expects no unpacking must
        // start with it empty.
        handed.clear();
    }

    // Builds a new examiner on each call, with the limits as they stand then.
    Collected examine(std::string_view bytes)
    {
        Collected got;
        std::vector<char> buffer;
        Examiner e(table, sought_, limits, got, buffer);
        MemorySource source(bytes);
        Chain chain{"f"};
        e.examine(source, chain);
        EXPECT_EQ(chain, Chain{"f"}) << "the chain is left as it was";
        return got;
    }

    // Open to the tests, which change it before they call examine.
    Limits limits;

  private:
    dirwarp::map map_;
    Occurrences keys_;
    Prefixes sought_;
};

TEST_F(ExamineTest, WinnerIsHandedAllTheBytesAndItsMembersAreExamined)
{
    // Longer than the head the bid is shown, which must come first again.
    const std::string content = "FAKE" + std::string(1000, 'x') + "/b/p/end";
    const Collected got = examine(content);
    EXPECT_EQ(handed, content);
    EXPECT_EQ(got.members, 1);
    // The content itself ends in a path under "/b/p", so searching the bytes the unpacker took
    // would add a second finding.
    ASSERT_EQ(got.findings.size(), 1U) << "none in the bytes it took";
    const Finding &f = got.findings[0];
    EXPECT_EQ(f.path, (Chain{"f", "inner"}));
    EXPECT_EQ(f.kind, Kind::text);
    // Columns count from 1: "see " takes four, so the path starts at 5.
    EXPECT_EQ(f.column, 5U);
    EXPECT_EQ(f.text, "/b/p/y.c");
    EXPECT_EQ(f.prefix, "/b/p");
    EXPECT_EQ(f.replacement, "/s");
    EXPECT_EQ(f.element, 1U);
    EXPECT_TRUE(got.errors.empty());
}

TEST_F(ExamineTest, WithoutUnpackingEveryFileIsPlainBytes)
{
    limits.unpack = false;
    const Collected got = examine("FAKE /b/p/x");
    EXPECT_TRUE(handed.empty());
    EXPECT_EQ(got.members, 0);
    ASSERT_EQ(got.findings.size(), 1U);
    EXPECT_EQ(got.findings[0].path, Chain{"f"});
    // Offsets count from 0: "FAKE " is five bytes, now searched like any others.
    EXPECT_EQ(got.findings[0].offset, 5U);
}

TEST_F(ExamineTest, FailedReadOfTheHeadIsAnErrorAndNoBid)
{
    // A source whose first read fails, with a message the error must carry.
    class Failing final : public Source {
      public:
        ssize_t read(char * /*data*/, size_t /*size*/) override { return -1; }
        [[nodiscard]] std::string message() const override { return "gone"; }
    };
    Collected got;
    std::vector<char> buffer;
    // No keys are given, since no byte is ever read that could be searched.
    Prefixes none{nullptr, {}, {}, true};
    Examiner e(table, none, limits, got, buffer);
    Failing source;
    Chain chain{"f"};
    e.examine(source, chain);
    ASSERT_EQ(got.errors.size(), 1U);
    EXPECT_EQ(got.errors[0].path, Chain{"f"});
    EXPECT_EQ(got.errors[0].message, "gone");
    EXPECT_TRUE(got.findings.empty());
}

// Bytes no unpacker takes: text until a NUL byte shows they are not, even
// when the NUL comes after the hit.
struct Plain {
    // Offset counts from 0, line and column from 1; line and column are empty for data, which has
    // no lines to count.
    const char *what;
    std::string_view bytes;
    Kind kind;
    uint64_t offset;
    std::optional<uint64_t> line;
    std::optional<uint64_t> column;
};

class PlainBytes : public ExamineTest,
                   public testing::WithParamInterface<Plain> {};

TEST_P(PlainBytes, Finding)
{
    const Plain &p = GetParam();
    const Collected got = examine(p.bytes);
    // Shows that the fake unpacker was not called for these bytes.
    EXPECT_TRUE(handed.empty());
    ASSERT_EQ(got.findings.size(), 1U) << p.what;
    const Finding &f = got.findings[0];
    EXPECT_EQ(f.kind, p.kind) << p.what;
    EXPECT_EQ(f.offset, p.offset) << p.what;
    EXPECT_EQ(f.line, p.line) << p.what;
    EXPECT_EQ(f.column, p.column) << p.what;
    EXPECT_EQ(f.path, Chain{"f"}) << p.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlainBytes,
    testing::Values(
        Plain{"text", "a\nbc /b/p/x.c\n"sv, Kind::text, 5, 2, 4},
        Plain{"NUL before", "\0/b/p/x.c"sv, Kind::data, 1, {}, {}},
        Plain{"NUL after", "x\n/b/p/x.c\0"sv, Kind::data, 2, {}, {}},
        Plain{"FAK, not FAKE", "FAK /b/p/x"sv, Kind::text, 4, 1, 5}));

} // namespace
