// SPDX-License-Identifier: ISC
//
// Stdin mode rewrites its input a block at a time; the result must be that
// of rewriting each line on its own with prefix_map_find, whatever falls on
// the edges of the blocks: lines longer than a batch or the whole buffer,
// NUL bytes, lines that end exactly at a block's end, a last line without
// its newline.  Small maps and large ones (matched by another path), and
// keys too long to be compared at once.  Lines longer than the buffer come
// out the same whether read from a file or from a pipe a byte or a page at
// a time, which is how they are copied through rather than held.

#include "random.hpp"
#include "run.hpp"

#include <dirwarp/prefix_map.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dirwarp;

namespace {

struct Element {
    std::string dst;
    std::string src;
};

// The plain reading of one line: the name ends at its first NUL byte.
std::string rewritten(const prefix_map *head, const std::string &line)
{
    const std::string name = line.substr(0, line.find('\0'));
    const char *suffix = nullptr;
    size_t suf_len = 0;
    const prefix_map *m = prefix_map_find(const_cast<prefix_map *>(head),
                                          name.c_str(), &suffix, &suf_len);
    if (m == nullptr)
        return name + "\n";
    return std::string(m->new_prefix, m->new_len) +
           std::string(suffix, suf_len) + "\n";
}

// What stdin mode must print for the map and the name lines; the last
// line has no newline when unended.
std::string expected(const std::vector<Element> &map,
                     const std::vector<std::string> &lines)
{
    prefix_map *head = nullptr;
    for (const Element &e : map)
        EXPECT_EQ(prefix_map_push(&head, e.dst.c_str(), e.src.c_str()), 1);
    std::string out;
    for (const std::string &line : lines)
        out += rewritten(head, line);
    prefix_map_clear(&head);
    return out;
}

std::string map_line(const std::vector<Element> &map)
{
    std::string value;
    for (const Element &e : map)
        value += (value.empty() ? "" : ":") + e.dst + "=" + e.src;
    return value + "\n";
}

// Elements whose sources nest and share bytes; one source longer than the
// bytes the small map compares at once.
std::vector<Element> make_map(size_t elements)
{
    std::vector<Element> map;
    const std::string long_src = "/l" + std::string(90, 'l');
    for (size_t i = 0; i < elements; ++i) {
        std::string src;
        switch (i % 5) {
        case 0:
            src = "/a";
            break;
        case 1:
            src = "/a/b" + std::to_string(i);
            break;
        case 2:
            src = long_src + (i > 5 ? "/" + std::to_string(i) : "");
            break;
        case 3:
            src = "/a/b" + std::to_string(i - 2) + "/c";
            break;
        default:
            src = "/u" + std::to_string(i) + "/";
            break;
        }
        map.push_back(
            {"/n" + std::to_string(i) + (i % 3 == 0 ? "/" : ""), src});
    }
    return map;
}

struct Stream {
    const char *name;
    size_t elements;
};

class StreamAgreesWithFind : public testing::TestWithParam<Stream> {};

TEST_P(StreamAgreesWithFind, RandomLines)
{
    const std::vector<Element> map = make_map(GetParam().elements);
    Random rng(31337);
    std::vector<std::string> lines;
    size_t bytes = 0;
    while (bytes < (size_t{1} << 19)) {
        std::string line;
        const Element &e = map[rng.below(map.size())];
        switch (rng.below(8)) {
        case 0:
            line = e.src;
            break;
        case 1:
            line = e.src + "x";
            break;
        case 2:
            line = "/q/" + std::string(rng.below(30), 'q');
            break;
        case 3:
            line = e.src + "/f" + std::string(1, '\0') + "after";
            break;
        case 4:
            line = std::string(1, '\0') + e.src;
            break;
        case 5:
            // Longer than a batch, once longer than the input buffer.
            line = e.src + "/" +
                   std::string(rng.below(50) == 0 ? 300000 : 5000, 'z');
            break;
        default:
            line = e.src + "/" + std::string(rng.below(70), 'f');
            break;
        }
        bytes += line.size() + 1;
        lines.push_back(line);
    }
    std::string input = map_line(map);
    for (const std::string &line : lines)
        input += line + "\n";
    const Outcome got = run(DIRWARP_STRINGS, {.args = {"-"}, .input = input});
    const Outcome want{expected(map, lines), "", 0};
    EXPECT_TRUE(got == want) << got.err << got.out.size() << " bytes, "
                             << want.out.size() << " expected";

    // On one processor the stream is not shared among threads.
    const Outcome alone =
        run("/usr/bin/taskset",
            {.args = {"-c", one_cpu(), DIRWARP_STRINGS, "-"}, .input = input});
    EXPECT_TRUE(alone == want) << alone.err << alone.out.size() << " bytes, "
                               << want.out.size() << " expected";

    // The same without the last newline.
    input.pop_back();
    EXPECT_TRUE(run(DIRWARP_STRINGS, {.args = {"-"}, .input = input}) == want);
}

INSTANTIATE_TEST_SUITE_P(
    Maps, StreamAgreesWithFind,
    testing::Values(Stream{"One", 1}, Stream{"Three", 3}, Stream{"Sixteen", 16},
                    Stream{"Seventeen", 17}, Stream{"Hundred", 100}),
    [](const auto &info) { return std::string(info.param.name); });

// A line that ends at each place around the end of the first block read,
// and of the buffer once it has grown.
TEST(StreamBlockEdges, LinesEndingAtTheEdges)
{
    const std::vector<Element> map = {{"/x", "/a"}, {"/y", "/a/b/c"}};
    const size_t block = stream::block_size;
    const std::string head = map_line(map);
    for (const size_t edge : {block - 1, block, 2 * block - 1, 2 * block}) {
        for (size_t shift = 0; shift < 3; ++shift) {
            std::vector<std::string> lines;
            size_t bytes = head.size();
            while (bytes + 80 < edge - shift) {
                lines.push_back("/a/b/c/" + std::string(60, 'f'));
                bytes += lines.back().size() + 1;
            }
            // The last line ends with its newline at edge - shift.
            lines.push_back("/a/" + std::string(edge - shift - bytes - 4, 'g'));
            lines.push_back("/a/b/c");
            std::string input = head;
            for (const std::string &line : lines)
                input += line + "\n";
            const Outcome got =
                run(DIRWARP_STRINGS, {.args = {"-"}, .input = input});
            EXPECT_TRUE(got == (Outcome{expected(map, lines), "", 0}))
                << "edge " << edge << " shift " << shift;
        }
    }
}

// stdin mode read from a pipe that dd fills chunk bytes at a time.
Outcome run_piped(const std::string &input, size_t chunk)
{
    return run("/bin/sh", {.args = {"-c", "dd bs=\"$1\" status=none | \"$0\" -",
                                    DIRWARP_STRINGS, std::to_string(chunk)},
                           .input = input});
}

// Long lines of every kind the copying through has to get right, with a
// small map and a large one, under a map line longer than the buffer:
// nested keys, a key longer than the part of a line that is held before the
// rest goes out, names that end exactly at a key, NUL bytes before and
// after that part, CR, no final newline.
class StreamLongLines : public testing::TestWithParam<size_t> {};

TEST_P(StreamLongLines, AsFromAFileWhateverThePieces)
{
    const size_t held = stream::block_size / 2;
    const std::string long_key = "/l" + std::string(held + 1000, 'l');
    std::vector<Element> map = {
        {"/x", "/a"},
        {"/y/", "/a/b"},
        {"/z", "/a/b/c"},
        {"/k", long_key},
        {std::string(3 * stream::block_size, 'r'), "/r/"}};
    for (size_t i = 0; i < GetParam(); ++i)
        map.push_back({"/m" + std::to_string(i), "/m/" + std::to_string(i)});
    const std::string nul(1, '\0');
    const std::string big(3 * stream::block_size, 'z');
    const std::vector<std::string> lines = {
        "/a/b/" + big,
        "/a/b" + big,
        "/a/b/c/" + big + "/a/b/c",
        "/a/b/c" + nul + big,
        "/a/b/c/" + std::string(held - 10, 'q') + nul + big,
        "/a/" + std::string(held + 10, 'q') + nul + big,
        "/a/b/c" + std::string(held, '/'),
        "/a/b\r" + big,
        long_key,
        long_key + "/" + big,
        long_key + big,
        long_key.substr(0, held + 10) + "/" + big,
        "/r" + big,
        "/r/" + big + "\r",
        "/m/7/" + big,
        "/a/b/c",
        "",
        big,
    };
    std::string input = map_line(map);
    for (const std::string &line : lines)
        input += line + "\n";
    const Outcome want{expected(map, lines), "", 0};
    const auto check = [&](const Outcome &got, const char *how) {
        EXPECT_TRUE(got == want)
            << how << ": " << got.err << got.out.size() << " bytes, "
            << want.out.size() << " expected";
    };
    check(run(DIRWARP_STRINGS, {.args = {"-"}, .input = input}), "a file");
    check(run_piped(input, 4096), "4 KiB pieces");
    input.pop_back();
    check(run(DIRWARP_STRINGS, {.args = {"-"}, .input = input}),
          "a file without the last newline");
    check(run_piped(input, 65536), "64 KiB pieces, no last newline");
}

INSTANTIATE_TEST_SUITE_P(Maps, StreamLongLines, testing::Values(0, 30));

// A byte at a time, long lines ending and beginning in every way, the last
// one without its newline.
TEST(StreamLongLines, OneByteAtATime)
{
    const std::vector<Element> map = {{"/x", "/a"}, {"/y", "/a/b"}};
    const std::string big(stream::block_size / 2 + 7, 'z');
    const std::vector<std::string> lines = {
        "/a/b/" + big, "/a/b" + big,
        "/a/b/c",      big + std::string(1, '\0'),
        "/q",          "/a/b" + big + "/a/b"};
    std::string input = map_line(map);
    for (const std::string &line : lines)
        input += line + "\n";
    input.pop_back();
    EXPECT_TRUE(run_piped(input, 1) == (Outcome{expected(map, lines), "", 0}));
}

} // namespace
