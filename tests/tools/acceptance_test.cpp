// SPDX-License-Identifier: ISC
//
// Both tools accept exactly the same map values.

#include "run.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr std::string_view alphabet = "a/:=%.+#";

// Every value of length n over the alphabet, in order, the k-th of which
// spells k in base 8.
std::vector<std::string> values_of_length(size_t n)
{
    size_t count = 1;
    for (size_t i = 0; i < n; ++i)
        count *= alphabet.size();
    std::vector<std::string> all;
    all.reserve(count);
    for (size_t k = 0; k < count; ++k) {
        std::string v(n, ' ');
        for (size_t i = 0, rest = k; i < n; ++i, rest /= alphabet.size())
            v[i] = alphabet[rest % alphabet.size()];
        all.push_back(v);
    }
    return all;
}

struct Slice {
    size_t length; // of the values
    size_t shard;  // this test takes every shards-th value from shard on
    size_t shards;
};

class SameValues : public testing::TestWithParam<Slice> {};

TEST_P(SameValues, AcceptedByBothOrRefusedByBoth)
{
    const Slice &slice = GetParam();
    if (sanitized && slice.length > 3)
        GTEST_SKIP() << "too slow with a sanitizer; the plain build runs it";
    const std::vector<std::string> values = values_of_length(slice.length);
    size_t accepted = 0;
    for (size_t k = slice.shard; k < values.size(); k += slice.shards) {
        const std::string &value = values[k];
        const Call how{.map = value};
        const int strings = run(DIRWARP_STRINGS, how).status;
        const int paths = run(DIRWARP_PATHS, how).status;
        ASSERT_TRUE(strings == 0 || strings == 1) << "'" << value << "'";
        ASSERT_EQ(strings, paths) << "'" << value << "'";
        accepted += strings == 0 ? 1 : 0;
    }
    // Guards against a corpus that only ever tests one side.
    EXPECT_GT(accepted, 0U);
}

INSTANTIATE_TEST_SUITE_P(Corpus, SameValues,
                         testing::Values(Slice{0, 0, 1}, Slice{1, 0, 1},
                                         Slice{2, 0, 1}, Slice{3, 0, 1},
                                         Slice{4, 0, 8}, Slice{4, 1, 8},
                                         Slice{4, 2, 8}, Slice{4, 3, 8},
                                         Slice{4, 4, 8}, Slice{4, 5, 8},
                                         Slice{4, 6, 8}, Slice{4, 7, 8}),
                         [](const auto &info) {
                             return "Length" +
                                    std::to_string(info.param.length) +
                                    "Shard" + std::to_string(info.param.shard);
                         });

} // namespace
