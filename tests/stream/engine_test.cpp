// SPDX-License-Identifier: ISC
//
// engine_test.cpp - the stream engine's record reader, rule map and output
// buffer on their own.

#include <dirwarp/block_io.hpp>
#include <dirwarp/line_stream.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace {

namespace stream = dirwarp::stream;
using namespace std::string_literals;

// What a reader holding some input hands out, record by record, and why it
// stops.
struct RecordCase {
    // Also the suffix of the test's name, so it holds only letters and digits and differs from
    // case to case.
    const char *what;
    std::string input;
    char sep;
    bool at_eof;
    int read_errno;
    // Built from "..."s literals where a record holds a NUL, since a plain literal would be cut at
    // it.
    std::vector<std::string> records;
    stream::line_reader::status stop;
};

// Takes records until the reader returns something other than LINE and leaves that status in
// *stop. Each record is copied out of the reader's view, so the list stays good whatever the
// reader does next.
std::vector<std::string> records_of(stream::line_reader &in,
                                    stream::line_reader::status *stop)
{
    std::vector<std::string> out;
    std::string_view record;
    while ((*stop = in.next_record(&record)) == stream::line_reader::LINE)
        out.emplace_back(record);
    return out;
}

class Records : public testing::TestWithParam<RecordCase> {};

TEST_P(Records, HandedOutWholeInOrder)
{
    const RecordCase &c = GetParam();
    stream::line_reader in;
    in.sep = c.sep;
    ASSERT_EQ(in.hold(c.input.data(), c.input.size(), 16), 1);
    // Set by hand, as no descriptor is read here: together with read_errno it decides what becomes
    // of a tail that has no separator.
    in.at_eof = c.at_eof;
    in.read_errno = c.read_errno;
    stream::line_reader::status stop{};
    // Has to run before the check of stop, which it fills in.
    EXPECT_EQ(records_of(in, &stop), c.records);
    EXPECT_EQ(stop, c.stop);
    if (c.stop == stream::line_reader::READ_ERROR) {
        // The reader hands the kept error back through errno, so nothing that could change errno
        // may come between the last next_record and this check.
        EXPECT_EQ(errno, c.read_errno);
    }
}

// The unended tail is tried three ways: at the end of the input and before a read error "b" is
// still a record, but with neither, "bc" is held back since more of it may come. A separator at
// the end closes the last record and starts no empty one: "\n\nx\n" gives three records, not four.
INSTANTIATE_TEST_SUITE_P(
    Reader, Records,
    testing::Values(
        RecordCase{"NulIsAByte",
                   "a\0b\nc\n"s,
                   '\n',
                   true,
                   0,
                   {"a\0b"s, "c"},
                   stream::line_reader::END},
        RecordCase{"NulSeparated",
                   "a\nb\0c\0"s,
                   '\0',
                   true,
                   0,
                   {"a\nb", "c"},
                   stream::line_reader::END},
        RecordCase{"EmptyRecordsCount",
                   "\n\nx\n",
                   '\n',
                   true,
                   0,
                   {"", "", "x"},
                   stream::line_reader::END},
        RecordCase{"LastWithoutSeparatorAtTheEnd",
                   "a\nb",
                   '\n',
                   true,
                   0,
                   {"a", "b"},
                   stream::line_reader::END},
        RecordCase{"LastBeforeAReadError",
                   "a\nb",
                   '\n',
                   false,
                   EIO,
                   {"a", "b"},
                   stream::line_reader::READ_ERROR},
        RecordCase{"UnendedWaitsForInput",
                   "a\nbc",
                   '\n',
                   false,
                   0,
                   {"a"},
                   stream::line_reader::NEED_INPUT},
        RecordCase{
            "NothingAtAll", "", '\n', true, 0, {}, stream::line_reader::END}),
    [](const testing::TestParamInfo<RecordCase> &info) {
        return info.param.what;
    });

TEST(Reader, LinesEndAtTheirFirstNulRecordsDoNot)
{
    const std::string input = "a\0b\nc"s;
    stream::line_reader in;
    ASSERT_EQ(in.hold(input.data(), input.size(), 16), 1);
    in.at_eof = true;
    char *line = nullptr;
    size_t len = 0;
    ASSERT_EQ(in.next(&line, &len), stream::line_reader::LINE);
    // The line stops at the NUL with length 1; the "b" behind it is dropped up to the newline, and
    // the next call starts at "c".
    EXPECT_EQ(std::string(line, len), "a");
    ASSERT_EQ(in.next(&line, &len), stream::line_reader::LINE);
    EXPECT_EQ(std::string(line), "c"); // terminated in place
    EXPECT_EQ(in.next(&line, &len), stream::line_reader::END);
}

// Names with the slack behind them that the matchers read into.
std::string padded(std::string_view name)
{
    return std::string(name) + std::string(stream::slack, '\0');
}

// What a map of rules gives a name: the replacement and the rest, or the
// name as it is.
std::string rewritten(const stream::stream_map &map, std::string_view name)
{
    const std::string bytes = padded(name);
    // The row is read without a check, so a name that no rule matches must also yield a valid row,
    // with nothing to put in and m.len 0. For "/a/bc" the row holds "/outer" and m.len is 2, which
    // leaves "/bc" to append.
    const stream::stream_map::match m =
        map.is_small() ? map.with_small_finder([&](const auto &find) {
            return find(bytes.data(), name.size());
        })
                       : map.find_big(bytes.data(), name.size());
    return std::string(m.row->replacement, m.row->len) +
           std::string(name.substr(m.len));
}

// The first rule that matches wins, by the small map and by the index
// alike: a map of few rules and one padded past the small map's limit.
TEST(StreamMap, FirstMatchingRuleWinsAtASlash)
{
    for (const size_t extra : {size_t{0}, 2 * stream::small_map_limit}) {
        // Filled completely before any rule refers to its strings, and declared ahead of the map
        // so that it outlives it; growing it later could move the bytes the rules were given.
        std::vector<std::string> keys;
        for (size_t i = 0; i < extra; ++i)
            keys.push_back("/pad/" + std::to_string(i));
        // Order matters: "/a/b" stands before "/a" to win inside it, and "/later" can never win
        // after "/outer". The padding rules go last and match none of the names tried, so both
        // maps must give the same answers.
        std::vector<stream::rule> rules = {{"/a/b", "/inner"},
                                           {"/a", "/outer"},
                                           {"/a", "/later"},
                                           {"", "/root"},
                                           {"rel", ""}};
        for (const std::string &k : keys)
            rules.push_back({k, "/p"});
        stream::stream_map map;
        ASSERT_EQ(map.build(rules), 1);
        // Makes sure each round really takes the lookup it is meant to test.
        ASSERT_EQ(map.is_small(), extra == 0);
        EXPECT_EQ(rewritten(map, "/a/b/c"), "/inner/c");
        // "/a/b" fits the first bytes, but "c" follows it rather than a slash, so the next rule,
        // "/a", applies.
        EXPECT_EQ(rewritten(map, "/a/bc"), "/outer/bc");
        EXPECT_EQ(rewritten(map, "/a"), "/outer");
        // The empty key matches where the name itself starts with a slash, or is empty as in the
        // last check; "relx" does neither and stays as it is.
        EXPECT_EQ(rewritten(map, "/other"), "/root/other");
        EXPECT_EQ(rewritten(map, "rel/x"), "/x");
        EXPECT_EQ(rewritten(map, "relx"), "relx");
        EXPECT_EQ(rewritten(map, ""), "/root");
    }
}

// Standard output sent to a file for one test, and what reached it.
class CapturedOutput : public testing::Test {
  protected:
    void SetUp() override
    {
        file = tmpfile();
        ASSERT_NE(file, nullptr);
        // Kept before dup2 replaces descriptor 1, as it is the only way back to the real output.
        saved = dup(STDOUT_FILENO);
        ASSERT_GE(saved, 0);
        ASSERT_GE(dup2(fileno(file), STDOUT_FILENO), 0);
    }
    void TearDown() override
    {
        dup2(saved, STDOUT_FILENO);
        close(saved);
        fclose(file);
    }
    // Reads the file from its start. The rewind moves the offset that standard output shares, so
    // call it only after the last write. Reading by fgetc keeps NUL bytes, and the int tells EOF
    // from a 0xff byte.
    std::string written()
    {
        std::string bytes;
        rewind(file);
        for (int c = 0; (c = fgetc(file)) != EOF;)
            bytes += static_cast<char>(c);
        return bytes;
    }

    FILE *file = nullptr;
    int saved = -1;
};

TEST_F(CapturedOutput, RecordsAndTextGoOutInOrder)
{
    // Text longer than a block makes the buffer grow; it is written whole
    // after what was held before it.
    const std::string big(stream::block_size + 5, 'x');
    {
        stream::out_buffer out;
        ASSERT_EQ(out.put_record("/x", "/", "a.c", '\0'),
                  stream::failure::none);
        // With all three parts empty only the separator goes out.
        ASSERT_EQ(out.put_record({}, {}, {}, '\n'), stream::failure::none);
        ASSERT_EQ(out.put_text(big), stream::failure::none);
        ASSERT_EQ(out.put_text("end"), stream::failure::none);
        // Small pieces may still sit in the buffer, so without this the file could lack its tail
        // when it is read.
        ASSERT_EQ(out.flush(), 1);
    }
    EXPECT_EQ(written(), "/x/a.c\0\n"s + big + "end");
}

} // namespace
