#include "prefix_map.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// A list that is cleared when the test ends, whatever it asserted.
struct List {
    prefix_map *head = nullptr;
    List() = default;
    List(const List &) = delete;
    List &operator=(const List &) = delete;
    ~List() { prefix_map_clear(&head); }

    void push(const char *new_prefix, const char *old_prefix)
    {
        ASSERT_EQ(prefix_map_push(&head, new_prefix, old_prefix), 1);
    }

    // The name rewritten by the list, or the name itself when none matches.
    std::string remap(const char *name) const
    {
        char *mapped = prefix_map_remap_alloc(head, name, malloc);
        std::string result = mapped;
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
    EXPECT_EQ(asked, std::vector<size_t>{8});
}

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
    prefix_map *mark = list.head;
    list.push("/y", "/b");
    list.push("/z", "/c");

    prefix_map_pop_until(&list.head, list.head); // the current head: no change
    EXPECT_EQ(list.remap("/c"), "/z");

    prefix_map_pop_until(&list.head, mark);
    EXPECT_EQ(list.head, mark);
    EXPECT_EQ(list.head->next, nullptr);
    EXPECT_EQ(list.remap("/c"), "/c");
    EXPECT_EQ(list.remap("/a"), "/x");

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
    new_prefix[1] = 'q';
    old_prefix[1] = 'q';
    EXPECT_EQ(list.remap("/a/b"), "/x/b");
    EXPECT_EQ(list.head->old_len, 2U);
    EXPECT_EQ(list.head->new_len, 2U);
}

// The driver rewrites names through a flattened table that computes the
// match without branches; it must pick the same entry as prefix_map_find
// for every list and name, whatever bytes follow the name.
TEST(PrefixMap, MatchTableAgreesWithFind)
{
    uint64_t state = 12345;
    auto below = [&](uint64_t n) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return (state >> 33) % n;
    };
    auto text = [&](size_t max_len) {
        static const char alphabet[] = "/ab";
        std::string t(below(max_len + 1), ' ');
        for (char &c : t)
            c = alphabet[below(3)];
        return t;
    };
    for (int round = 0; round < 300; ++round) {
        List list;
        const size_t entries = below(6);
        for (size_t i = 0; i < entries; ++i)
            list.push(text(4).c_str(), text(round % 2 == 0 ? 6 : 20).c_str());
        prefix_map_detail::match_table table;
        ASSERT_EQ(table.build(list.head), 1);
        for (int n = 0; n < 200; ++n) {
            const std::string name = text(24);
            // Followed by random bytes, which may look like more of a
            // prefix.
            std::string padded = name + text(table.slack());
            padded.resize(name.size() + table.slack(), '/');
            const auto &row = table.find(padded.data(), name.size());
            const char *suffix = nullptr;
            size_t suf_len = 0;
            const prefix_map *map =
                prefix_map_find(list.head, name.c_str(), &suffix, &suf_len);
            if (map == nullptr) {
                EXPECT_EQ(row.len, 0U) << name;
                EXPECT_EQ(row.new_len, 0U) << name;
            } else {
                EXPECT_EQ(std::string(row.new_prefix, row.new_len),
                          map->new_prefix)
                    << name;
                EXPECT_EQ(row.len, name.size() - suf_len) << name;
            }
        }
    }
}

} // namespace
