// SPDX-License-Identifier: ISC
//
// random.hpp - random cases that are the same on every run and machine.

#ifndef DIRWARP_TESTS_RANDOM_HPP
#define DIRWARP_TESTS_RANDOM_HPP

#include <cstdint>
#include <string>
#include <string_view>

class Random {
  public:
    explicit Random(uint64_t seed) : state_(seed) {}

    // A number in [0, n).
    uint64_t below(uint64_t n)
    {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return (state_ >> 33) % n;
    }

    // n bytes drawn from alphabet.
    std::string text(std::string_view alphabet, size_t n)
    {
        std::string t;
        for (size_t i = 0; i < n; ++i)
            t += alphabet[below(alphabet.size())];
        return t;
    }

  private:
    uint64_t state_;
};

#endif
