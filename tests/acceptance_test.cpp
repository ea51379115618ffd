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

class SameValues : public testing::TestWithParam<size_t> {};

TEST_P(SameValues, AcceptedByBothOrRefusedByBoth)
{
    size_t accepted = 0;
    for (const std::string &value : values_of_length(GetParam())) {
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

INSTANTIATE_TEST_SUITE_P(UpToLength, SameValues, testing::Range<size_t>(0, 5));

} // namespace
