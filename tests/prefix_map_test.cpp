// SPDX-License-Identifier: ISC

#include <dirwarp/prefix_map.hpp>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// A list that is cleared when the test ends, whatever it asserted.
struct List {
    // Null is the empty list. Push, pop and clear take the address of this pointer because they
    // change which entry comes first.
    prefix_map *head = nullptr;
    List() = default;
    // A copy would share the entries, and both destructors would then clear them.
    List(const List &) = delete;
    List &operator=(const List &) = delete;
    ~List() { prefix_map_clear(&head); }

    // A failed assertion leaves this helper but not the calling test, which goes on with the
    // failure recorded.
    void push(const char *new_prefix, const char *old_prefix)
    {
        ASSERT_EQ(prefix_map_push(&head, new_prefix, old_prefix), 1);
    }

    // The name rewritten by the list, or the name itself when none matches.
    std::string remap(const char *name) const
    {
        // Without a match the result is the name pointer itself; otherwise it is storage from
        // malloc that belongs to the caller.
        char *mapped = prefix_map_remap_alloc(head, name, malloc);
        std::string result = mapped;
        // Compare the addresses, not the text: a rewritten name may read the same as the original
        // and must still be freed, while name itself must not be.
        if (mapped != name)
            free(mapped);
        return result;
    }
};

struct Example {
    const char *new_prefix;
    const char *old_prefix;
    const char *name;
    const char *result;
};

// Trailing slashes of the old prefix do not count, so "/a//" matches "/a". The rest is compared
// byte by byte, so "/a/./b" does not match "/a/b". What follows the match must be empty or start
// with '/', and it is appended as it stands: "/x/" for "/a" turns "/a/b" into "/x//b".
class Remap : public testing::TestWithParam<Example> {};

TEST_P(Remap, OneEntry)
{
    const Example &e = GetParam();
    List list;
    list.push(e.new_prefix, e.old_prefix);
    EXPECT_EQ(list.remap(e.name), e.result)
        << e.new_prefix << "=" << e.old_prefix << " on '" << e.name << "'";
}

// A result equal to the name means no match.
INSTANTIATE_TEST_SUITE_P(
    Examples, Remap,
    testing::Values(
        Example{"/x", "/a", "/a/b", "/x/b"}, Example{"/x", "/a", "/a", "/x"},
        Example{"/x", "/a", "/a/", "/x/"}, Example{"/x", "/a", "/ab", "/ab"},
        Example{"/x", "/a/", "/a/b", "/x/b"}, Example{"/x", "/a//", "/a", "/x"},
        Example{"/x/", "/a", "/a/b", "/x//b"}, Example{"", "/a", "/a/b", "/b"},
        Example{"/x", "", "/a/b", "/x/a/b"},
        Example{"/x", "/", "/a/b", "/x/a/b"}, Example{"/x", "", "a/b", "a/b"},
        Example{"/x", "a", "a/b", "/x/b"},
        Example{"/x", "/a", "/a//b", "/x//b"},
        Example{"/x", "/a", "/a/./b", "/x/./b"},
        Example{"/x", "/a/./b", "/a/b", "/a/b"}, Example{"/x", "/", "", "/x"},
        Example{"/x", "/a/", "/a/", "/x/"}, Example{"/x", "/", "/", "/x/"},
        Example{"/x", "/a//", "/a//", "/x//"},
        Example{"/x", "/a/b", "/a", "/a"}));

// The newest entry is tried first even when an older one is longer. Each block has its own List,
// so the two orders do not mix.
TEST(PrefixMap, LaterEntryIsFoundFirst)
{
    {
        List list;
        list.push("/x", "/a");
        list.push("/y", "/a/b");
        EXPECT_EQ(list.remap("/a/b/c"), "/y/c");
        EXPECT_EQ(list.remap("/a/c"), "/x/c");
    }
    {
        List list;
        list.push("/y", "/a/b");
        list.push("/x", "/a");
        EXPECT_EQ(list.remap("/a/b/c"), "/x/b/c");
    }
}

// The old prefix "/a//" counts as "/a", 2 bytes long. The suffix therefore points into name at
// offset 2 and covers the 4 bytes of "/b/c", its leading slash included.
TEST(PrefixMap, FindReportsTheSuffix)
{
    List list;
    list.push("/x", "/a//");
    const char *name = "/a/b/c";
    const char *suffix = nullptr;
    size_t suf_len = 0;
    EXPECT_EQ(prefix_map_find(list.head, name, &suffix, &suf_len), list.head);
    EXPECT_EQ(suffix, name + 2);
    EXPECT_EQ(suf_len, 4U);
}

// The result is compared as an address, so an equal copy would fail. The allocator returns null
// and counts its calls, which would expose any use of it.
TEST(PrefixMap, EmptyListReturnsTheNameWithoutAllocating)
{
    const char *name = "/a/b";
    int calls = 0;
    auto alloc = [&](size_t) -> void * {
        ++calls;
        return nullptr;
    };
    EXPECT_EQ(prefix_map_remap_alloc(nullptr, name, alloc), name);
    EXPECT_EQ(calls, 0);
}

TEST(PrefixMap, RemapAsksForExactlyTheResultSize)
{
    List list;
    list.push("/xyz", "/a");
    std::vector<size_t> asked;
    auto alloc = [&](size_t n) {
        asked.push_back(n);
        return malloc(n);
    };
    char *mapped = prefix_map_remap_alloc(list.head, "/a/bc", alloc);
    EXPECT_STREQ(mapped, "/xyz/bc");
    free(mapped);
    // A single request is expected: 4 bytes for "/xyz", 3 for "/bc" and 1 for the closing NUL make
    // 8.
    EXPECT_EQ(asked, std::vector<size_t>{8});
}

// Null means that an entry matched but there was no storage, which a caller can tell from no
// match, where the name itself comes back.
TEST(PrefixMap, RemapTellsWhenAllocGaveNothing)
{
    List list;
    list.push("/x", "/a");
    auto no_storage = [](size_t) -> void * { return nullptr; };
    EXPECT_EQ(prefix_map_remap_alloc(list.head, "/a/b", no_storage), nullptr);
}

TEST(PrefixMap, PopUntilRewindsToAnEarlierHead)
{
    List list;
    list.push("/x", "/a");
    // The saved head stays valid because later entries go in front of it.
    prefix_map *mark = list.head;
    list.push("/y", "/b");
    list.push("/z", "/c");

    prefix_map_pop_until(&list.head, list.head); // the current head: no change
    EXPECT_EQ(list.remap("/c"), "/z");

    // Removes "/c" and "/b" and stops at mark, which stays in the list; "/a" is therefore still
    // rewritten below.
    prefix_map_pop_until(&list.head, mark);
    EXPECT_EQ(list.head, mark);
    EXPECT_EQ(list.head->next, nullptr);
    EXPECT_EQ(list.remap("/c"), "/c");
    EXPECT_EQ(list.remap("/a"), "/x");

    // Clearing also resets the head to null, so the second clear in the destructor finds an empty
    // list.
    prefix_map_clear(&list.head);
    EXPECT_EQ(list.head, nullptr);
    prefix_map_clear(&list.head); // clearing an empty list is harmless
    EXPECT_EQ(list.head, nullptr);
}

TEST(PrefixMap, EntriesOwnCopiesOfTheirPrefixes)
{
    List list;
    char new_prefix[] = "/x";
    char old_prefix[] = "/a";
    list.push(new_prefix, old_prefix);
    // Had the entry kept pointers to these arrays, it would now look for "/q" and no longer match
    // "/a/b".
    new_prefix[1] = 'q';
    old_prefix[1] = 'q';
    EXPECT_EQ(list.remap("/a/b"), "/x/b");
    EXPECT_EQ(list.head->old_len, 2U);
    EXPECT_EQ(list.head->new_len, 2U);
}

// The driver finds the entry for a name through an index of the source
// prefixes; it must pick the very entry prefix_map_find picks, for every list
// and name.
class IndexAgreesWithFind : public testing::TestWithParam<size_t> {
  protected:
    // The fixed start makes the sequence the same on each run, so a failure can be repeated.
    uint64_t state = 12345;

    uint64_t below(uint64_t n)
    {
        // A linear congruential step, where unsigned overflow wraps modulo 2^64. The low bits of
        // such a generator repeat after short periods, so the result is taken from the top 31
        // bits. n must not be zero.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return (state >> 33) % n;
    }

    // Few letters, so that prefixes, duplicates and names meet often.
    std::string text(size_t max_len)
    {
        static const char alphabet[] = "/ab";
        std::string t(below(max_len + 1), ' ');
        for (char &c : t)
            c = alphabet[below(3)];
        return t;
    }

    // Checks the index of list against prefix_map_find for name.
    static void check(const List &list,
                      const prefix_map_detail::prefix_index<prefix_map> &index,
                      const std::string &name)
    {
        // An index hit gives the matched length, while prefix_map_find gives what is left over.
        // For "/a/b/c" under "/a", len is 2 and suf_len is 4, and the two must add up to the 6
        // bytes of the name.
        const auto hit = index.find(name.data(), name.size());
        const char *suffix = nullptr;
        size_t suf_len = 0;
        const prefix_map *map =
            prefix_map_find(list.head, name.c_str(), &suffix, &suf_len);
        // The entries are compared by address, so among duplicates of one prefix the index must
        // pick the same entry as the list walk.
        ASSERT_EQ(hit.entry, map) << name;
        if (map != nullptr) {
            ASSERT_EQ(hit.len, name.size() - suf_len) << name;
        }
    }

    static void build(const List &list,
                      prefix_map_detail::prefix_index<prefix_map> &index)
    {
        ASSERT_EQ(prefix_map_detail::index_list(index, list.head), 1);
    }
};

// Random lists of the given size: short sources that collide and nest,
// sources of slashes only, empty ones, and sources much longer than the
// names.
TEST_P(IndexAgreesWithFind, RandomListsAndNames)
{
    const size_t entries = GetParam();
    const int rounds = entries > 1000 ? 2 : 40;
    for (int round = 0; round < rounds; ++round) {
        List list;
        for (size_t i = 0; i < entries; ++i) {
            std::string src;
            // One source in eight or so is zero to two slashes, another may reach 200 bytes, and
            // the rest are short enough to nest and repeat.
            switch (below(8)) {
            case 0:
                src = std::string(below(3), '/');
                break;
            case 1:
                src = text(200);
                break;
            default:
                src = text(round % 2 == 0 ? 6 : 12);
                break;
            }
            // The temporary string may go after the call because the entry holds its own copy of
            // both prefixes.
            list.push(text(4).c_str(), src.c_str());
        }
        // Filled after the last push, and declared after list so that it is destroyed before the
        // entries its hits point to.
        prefix_map_detail::prefix_index<prefix_map> index;
        build(list, index);
        for (int n = 0; n < 300; ++n)
            check(list, index, text(n % 10 == 0 ? 40 : 14));
        check(list, index, "");
        check(list, index, "/");
    }
}

// 63, 64 and 65 lie around a power of two, and 10000 is the one size that takes the short run of 2
// rounds.
INSTANTIATE_TEST_SUITE_P(Sizes, IndexAgreesWithFind,
                         testing::Values(0, 1, 2, 5, 63, 64, 65, 130, 10000));

// A long name under many nested sources, and one that shares a long run of
// bytes with a source without matching it.
TEST_F(IndexAgreesWithFind, NestedAndNearMisses)
{
    List list;
    std::string src;
    // Each source extends the one before: "/d0", "/d0/d1" and so on, so the deepest is also the
    // newest.
    for (int i = 0; i < 50; ++i) {
        src += "/d" + std::to_string(i);
        list.push(("/n" + std::to_string(i)).c_str(), src.c_str());
    }
    // The trailing slash does not count, so this source matches a name of exactly 5000 x.
    list.push("/long", (std::string(5000, 'x') + "/").c_str());
    prefix_map_detail::prefix_index<prefix_map> index;
    build(list, index);
    check(list, index, src + "/file");
    // 20 bytes are six components of 3 bytes plus "/d", so the entry ending in "/d5" matches and
    // "/d" is left over.
    check(list, index, src.substr(0, 20));
    // Cutting the last digit turns "/d49" into "/d4", so the match falls back to the source ending
    // in "/d48".
    check(list, index, src.substr(0, src.size() - 1));
    check(list, index, std::string(5000, 'x'));
    check(list, index, std::string(5000, 'x') + "/");
    // One x too few, then a slash: a long common run but no match.
    check(list, index, std::string(4999, 'x') + "/");
    // The whole source is shared, but the next byte is another x and not a slash, so this must not
    // match either.
    check(list, index, std::string(6000, 'x'));
}

} // namespace
