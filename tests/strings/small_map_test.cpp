// SPDX-License-Identifier: ISC
//
// The branch-free matcher of small maps must pick the entry prefix_map_find
// picks, for every list and name, and read nothing past the bytes it may:
// each name is handed over at the very end of a heap block that holds it
// and exactly the bytes find() may read behind it, so that AddressSanitizer
// catches a read beyond them (a std::string's NUL would hide one byte).

#include "list.hpp"
#include "random.hpp"

#include <dirwarp/prefix_map.hpp>
#include <dirwarp/small_map.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace dirwarp;

namespace {

using small = stream::small_map<prefix_map>;

// A name at the end of a heap block of its bytes and the reach behind
// them, which hold filler.
class ExactName {
  public:
    ExactName(const std::string &name, char filler)
        : len(name.size()),
          block(static_cast<char *>(malloc(len + small::reach)))
    {
        memcpy(block, name.data(), len);
        memset(block + len, filler, small::reach);
    }
    ExactName(const ExactName &) = delete;
    ExactName &operator=(const ExactName &) = delete;
    ~ExactName() { free(block); }

    size_t len;
    char *block;
};

class SmallMapAgreesWithFind : public testing::TestWithParam<size_t> {
  protected:
    Random rng{977};

    std::string text(size_t len)
    {
        static const char alphabet[] = "/ab";
        std::string t(len, ' ');
        for (char &c : t)
            c = alphabet[rng.below(3)];
        return t;
    }

    // Sources of 0 to 7 bytes, around the 16-byte pieces and the 64 bytes
    // compared at once, longer ones, and copies of earlier ones.
    std::string source(const std::vector<std::string> &earlier)
    {
        switch (rng.below(6)) {
        case 0:
            return text(rng.below(8));
        case 1:
            return text(14 + rng.below(5));
        case 2:
            return text(60 + rng.below(10));
        case 3:
            return text(65 + rng.below(80));
        case 4:
            if (!earlier.empty())
                return earlier[rng.below(earlier.size())];
            return "/";
        default:
            return text(rng.below(40));
        }
    }

    // Names under, at and beside the sources: a source whole, cut short,
    // with a boundary, with another byte; and random ones.
    std::string name_for(const std::vector<std::string> &sources)
    {
        std::string base = sources[rng.below(sources.size())];
        while (!base.empty() && base.back() == '/')
            base.pop_back();
        switch (rng.below(6)) {
        case 0:
            return base;
        case 1:
            return base.substr(0, rng.below(base.size() + 1));
        case 2:
            return base + "/" + text(rng.below(70));
        case 3:
            return base + text(1 + rng.below(3));
        case 4:
            return text(rng.below(150));
        default:
            return base + "/";
        }
    }

    static void check(const List &list, const small &map,
                      const std::string &name, char filler)
    {
        const ExactName exact(name, filler);
        const auto hit = map.find(exact.block, exact.len);
        const char *suffix = nullptr;
        size_t suf_len = 0;
        const prefix_map *found =
            prefix_map_find(list.head, name.c_str(), &suffix, &suf_len);
        ASSERT_EQ(hit.entry, found) << "'" << name << "'";
        if (found != nullptr) {
            ASSERT_EQ(hit.len, name.size() - suf_len) << "'" << name << "'";
        }
    }
};

TEST_P(SmallMapAgreesWithFind, RandomListsAndNames)
{
    const size_t entries = GetParam();
    for (int round = 0; round < 30; ++round) {
        List list;
        std::vector<std::string> sources;
        for (size_t i = 0; i < entries; ++i) {
            sources.push_back(source(sources));
            list.push("/n", sources.back().c_str());
        }
        small map;
        for (const prefix_map *m = list.head; m != nullptr; m = m->next)
            ASSERT_EQ(
                map.add(m->old_prefix, prefix_map_detail::match_len(m), m), 1);
        for (int n = 0; n < 200; ++n) {
            // Behind the name: what may follow it in a buffer, a boundary
            // byte among it.
            const char filler = "/a\n\0"[rng.below(4)];
            check(list, map, name_for(sources), filler);
        }
        check(list, map, "", '/');
        check(list, map, "/", '/');
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, SmallMapAgreesWithFind,
                         testing::Values(1, 2, 3, 4, 5, 8, 16, 17, 62, 63));

TEST(SmallMap, HoldsAtMostItsKeys)
{
    small map;
    const prefix_map entry{};
    for (size_t i = 0; i < small::max_keys; ++i)
        ASSERT_EQ(map.add("/a", 2, &entry), 1);
    errno = 0;
    EXPECT_EQ(map.add("/a", 2, &entry), 0);
    EXPECT_EQ(errno, ENOSPC);
}

TEST(SmallMap, EmptyGivesTheNoMatchEntry)
{
    const prefix_map none{};
    const small map(&none);
    const ExactName name("/a/b", '/');
    const auto hit = map.find(name.block, name.len);
    EXPECT_EQ(hit.entry, &none);
    EXPECT_EQ(hit.len, 0U);
}

} // namespace
