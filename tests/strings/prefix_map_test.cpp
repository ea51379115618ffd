// SPDX-License-Identifier: ISC

#include "list.hpp"
#include "random.hpp"

#include <dirwarp/prefix_map.hpp>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace dirwarp;

namespace {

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

// A map line cut short by a read error is reported with that read's error,
// even when errno has changed since.
TEST(Filter, MapLineCutShortKeepsTheReadError)
{
    prefix_map_detail::filter run;
    stream::line_reader &in = run.in;
    ASSERT_EQ(stream::resize_block(&in.data, 16 + stream::slack), 1);
    memcpy(in.data, "/x=/a", 5);
    in.end = 5;
    in.size = 16;
    in.read_errno = EIO;
    errno = 0;
    char *line = nullptr;
    EXPECT_EQ(run.read_map_line(&line), 0);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(run.first, stream::failure::read);
}

// The driver finds the entry for a name through an index of the source
// prefixes; it must pick the very entry prefix_map_find picks, for every list
// and name.
class IndexAgreesWithFind : public testing::TestWithParam<size_t> {
  protected:
    Random rng{12345};

    // Few letters, so that prefixes, duplicates and names meet often.
    std::string text(size_t max_len)
    {
        static const char alphabet[] = "/ab";
        std::string t(rng.below(max_len + 1), ' ');
        for (char &c : t)
            c = alphabet[rng.below(3)];
        return t;
    }

    // Checks the index of list against prefix_map_find for name, given in
    // an exact-size heap copy so that a read past its end is caught.
    template <typename Index>
    static void check(const List &list, const Index &index,
                      const std::string &name)
    {
        const std::vector<char> exact(name.begin(), name.end());
        const auto hit = index.find(exact.data(), exact.size());
        const char *suffix = nullptr;
        size_t suf_len = 0;
        const prefix_map *map =
            prefix_map_find(list.head, name.c_str(), &suffix, &suf_len);
        ASSERT_EQ(hit.entry, map) << name;
        if (map != nullptr) {
            ASSERT_EQ(hit.len, name.size() - suf_len) << name;
        }
    }

    template <typename Index> static void build(const List &list, Index &index)
    {
        ASSERT_EQ(prefix_map_detail::index_list(index, list.head), 1);
    }
};

// Every key in one bucket: only the compare of the bytes after equal hashes
// tells keys of the same length apart.
struct one_hash {
    static uint64_t mix(uint64_t /*h*/, uint64_t /*word*/) { return 0; }
};
using one_bucket_index = stream::prefix_index<prefix_map, one_hash>;

// An index whose keys never learnt their parents compares each key whole,
// which must give the same results.
void add_unlinked(const List &list, stream::prefix_index<prefix_map> &index)
{
    for (const prefix_map *m = list.head; m != nullptr; m = m->next)
        ASSERT_EQ(index.add(m->old_prefix, prefix_map_detail::match_len(m), m),
                  1);
}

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
            switch (rng.below(8)) {
            case 0:
                src = std::string(rng.below(3), '/');
                break;
            case 1:
                src = text(200);
                break;
            default:
                src = text(round % 2 == 0 ? 6 : 12);
                break;
            }
            list.push(text(4).c_str(), src.c_str());
        }
        stream::prefix_index<prefix_map> index;
        build(list, index);
        stream::prefix_index<prefix_map> unlinked;
        add_unlinked(list, unlinked);
        // One bucket makes every probe walk all keys: small lists only.
        one_bucket_index one_bucket;
        const bool bucket = entries <= 130;
        if (bucket)
            build(list, one_bucket);
        for (int n = 0; n < 302; ++n) {
            const std::string name = n == 300   ? ""
                                     : n == 301 ? "/"
                                                : text(n % 10 == 0 ? 40 : 14);
            check(list, index, name);
            check(list, unlinked, name);
            if (bucket)
                check(list, one_bucket, name);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, IndexAgreesWithFind,
                         testing::Values(0, 1, 2, 5, 63, 64, 65, 130, 10000));

// A long name under many nested sources, and one that shares a long run of
// bytes with a source without matching it.
TEST_F(IndexAgreesWithFind, NestedAndNearMisses)
{
    List list;
    std::string src;
    for (int i = 0; i < 50; ++i) {
        src += "/d" + std::to_string(i);
        list.push(("/n" + std::to_string(i)).c_str(), src.c_str());
    }
    list.push("/long", (std::string(5000, 'x') + "/").c_str());
    stream::prefix_index<prefix_map> index;
    build(list, index);
    one_bucket_index one_bucket;
    build(list, one_bucket);
    for (const std::string &name :
         {src + "/file", src.substr(0, 20), src.substr(0, src.size() - 1),
          std::string(5000, 'x'), std::string(5000, 'x') + "/",
          std::string(4999, 'x') + "/", std::string(6000, 'x')}) {
        check(list, index, name);
        check(list, one_bucket, name);
    }
}

// Nested keys added in every order, with gaps in the nesting and a key that
// differs from its parent's child only past the parent: a key whose parent
// matched must still have its own bytes compared.  The /c chain is one path
// of keys with a child each, whose first-added key may be anywhere on it.
TEST_F(IndexAgreesWithFind, NestedInAnyOrder)
{
    const std::vector<std::string> sources = {
        "/a",
        "/a/b/c",
        "/a/b",
        "/a/b/c/d/e",
        "/a/bx",
        "/a/b/d",
        "/",
        "a",
        "/c/c",
        "/c/c/c",
        "/c/c/c/c/c",
        "/c/c/c/c",
        "/c/c/c/c/c/c/c",
        "/d-component-one",
        "/d-component-one/d-component-two",
        "/d-component-one/d-component-two/d-component-three"};
    std::vector<size_t> order(sources.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    for (int round = 0; round < 40; ++round) {
        List list;
        for (size_t i = order.size(); i > 1; --i)
            std::swap(order[i - 1], order[rng.below(i)]);
        for (const size_t i : order)
            list.push(("/n" + std::to_string(i)).c_str(), sources[i].c_str());
        stream::prefix_index<prefix_map> index;
        build(list, index);
        one_bucket_index one_bucket;
        build(list, one_bucket);
        for (const char *name :
             {"/a/b/c/d/e/f",
              "/a/b/c/d/x",
              "/a/b/d",
              "/a/b/e",
              "/a/bx/c",
              "/a/by",
              "/a/c/c",
              "a/b",
              "",
              "/",
              "/c/c/c/c/c/c/c/c",
              "/c/c/c/c/c/c",
              "/c/c/c/cc",
              "/c/c/c/c/x",
              "/c/c/c/c/c/c/c",
              "/d-component-one/d-component-two/d-component-three/x",
              "/d-component-one/d-component-two/d-component-thre",
              "/d-component-one/d-component-twoo/d-component-three",
              "/d-component-one/d-component-tw",
              "/d-component-one/x"}) {
            check(list, index, name);
            check(list, one_bucket, name);
        }
    }
}

} // namespace
