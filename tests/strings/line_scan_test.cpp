// SPDX-License-Identifier: ISC
//
// The driver's scan for newlines a block at a time, and the 16-byte masks
// it and the small-map matcher are made of, against plain loops.

#include "random.hpp"

#include <dirwarp/block_io.hpp>
#include <dirwarp/byte_mask.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace dirwarp;

namespace {

TEST(ByteMask, AgreesWithBytewise)
{
    Random rng(4242);
    static const char bytes[] = {'\n', '\0', '/', 'a', '\xff', '\x80'};
    for (int round = 0; round < 5000; ++round) {
        char a[16];
        char b[16];
        for (int i = 0; i < 16; ++i) {
            a[i] = bytes[rng.below(sizeof bytes)];
            b[i] = rng.below(3) == 0 ? bytes[rng.below(sizeof bytes)] : a[i];
        }
        ASSERT_EQ(stream::equal_bytes_16(a, b),
                  stream::equal_bytes_16_bytewise(a, b));
        for (const char c : bytes)
            ASSERT_EQ(stream::bytes_equal_to_16(a, c),
                      stream::bytes_equal_to_16_bytewise(a, c));
    }
}

// A block of the given bytes in a heap block with the read-ahead slack
// behind it, and no more.
class Block {
  public:
    explicit Block(const std::string &bytes)
        : data(static_cast<char *>(malloc(bytes.size() + stream::slack)))
    {
        memcpy(data, bytes.data(), bytes.size());
        memset(data + bytes.size(), '\n', stream::slack);
    }
    Block(const Block &) = delete;
    Block &operator=(const Block &) = delete;
    ~Block() { free(data); }
    char *data;
};

// Newline densities from none to every byte, NUL bytes now and then, and
// ranges that start and end anywhere.
TEST(FindNewlines, AgreesWithAPlainLoop)
{
    Random rng(4242);
    for (int round = 0; round < 400; ++round) {
        const size_t size = rng.below(700);
        const size_t density = 1 + rng.below(80);
        const bool with_nul = rng.below(4) == 0;
        std::string bytes(size, 'x');
        for (char &c : bytes) {
            if (rng.below(density) == 0)
                c = '\n';
            else if (with_nul && rng.below(50) == 0)
                c = '\0';
        }
        const size_t from = rng.below(size + 1);
        const size_t to = from + rng.below(size - from + 1);

        std::vector<size_t> want;
        bool want_nul = false;
        for (size_t i = from; i < to; ++i) {
            if (bytes[i] == '\n')
                want.push_back(i);
            want_nul |= bytes[i] == '\0';
        }

        const Block block(bytes);
        std::vector<size_t> at(to - from + 4);
        bool nul = false;
        const size_t n =
            stream::find_newlines(block.data, from, to, at.data(), &nul);
        at.resize(n);
        ASSERT_EQ(at, want)
            << "size " << size << " from " << from << " to " << to;
        // A NUL just past the range may be reported too; none within it
        // may be missed.
        if (want_nul) {
            ASSERT_TRUE(nul);
        }
    }
}

} // namespace
