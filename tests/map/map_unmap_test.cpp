// SPDX-License-Identifier: ISC
//
// dirwarp-map unmap: nested, ambiguous and missing origins by a table, and
// a random sweep in which every origin it names is rewritten back into
// the name by the tools it names.

#include "map_tool.hpp"
#include "random.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

INSTANTIATE_TEST_SUITE_P(
    Unmap, MapTool,
    testing::Values(
        Case{"nested replacements",
             {.args = {"unmap", "/src/lib/x.c", "/src/main.c"},
              .map = "/src=/home/u/proj:/src/lib=/opt/lib"},
             {"\"/src/lib/x.c\"\n"
              "  \"/opt/lib/x.c\", by element 2\n"
              "  \"/home/u/proj/lib/x.c\", by element 1\n"
              "\"/src/main.c\"\n"
              "  \"/home/u/proj/main.c\", by element 1\n",
              "", 0}},
        // The guess of element 1 falls under element 3's source, which
        // takes it elsewhere: only element 2 gives the name back.
        Case{"guess taken by a later element",
             {.args = {"unmap", "/src/lib/x.c"},
              .map = "/src=/home/u:/src/lib=/opt/lib:/e=/home/u/lib"},
             {"\"/src/lib/x.c\"\n"
              "  \"/opt/lib/x.c\", by element 2\n",
              "", 0}},
        Case{"same replacement twice",
             {.args = {"unmap", "/src/a"}, .map = "/src=/one:/src=/two"},
             {"\"/src/a\"\n"
              "  \"/two/a\", by element 2\n"
              "  \"/one/a\", by element 1\n",
              "", 0}},
        Case{"the tools differ",
             {.args = {"unmap", "/x", "/x/", "/x//b"}, .map = "/x=/a"},
             {"\"/x\"\n"
              "  \"/a\", by element 1, dirwarp-strings only\n"
              "\"/x/\"\n"
              "  \"/a/\", by element 1, dirwarp-strings only\n"
              "  \"/a\", by element 1, dirwarp-paths only\n"
              "\"/x//b\"\n"
              "  \"/a//b\", by element 1, dirwarp-strings only\n",
              "", 0}},
        Case{"not at a slash",
             {.args = {"unmap", "/xy/b", "/q"}, .map = "/x=/a"},
             {"\"/xy/b\"\n"
              "  not produced by this map\n"
              "\"/q\"\n"
              "  not produced by this map\n",
              "", 0}},
        Case{"empty replacement",
             {.args = {"unmap", "b", "/b"}, .map = "=/a"},
             {"\"b\"\n"
              "  \"/a/b\", by element 1, dirwarp-paths only\n"
              "\"/b\"\n"
              "  \"/a/b\", by element 1, dirwarp-strings only\n",
              "", 0}},
        Case{"no name",
             {.args = {"unmap"}},
             {"", usage_error("unmap needs at least one NAME"), 2}}),
    case_name<testing::TestParamInfo<Case>>);

Random rng(4242);

// Bytes that make every kind of path component and few distinct names.
std::string text(size_t max)
{
    static const char bytes[] = "/a/b./";
    std::string t(rng.below(max + 1), ' ');
    for (char &c : t)
        c = bytes[rng.below(sizeof bytes - 1)];
    return t;
}

// The bytes these names are made of need no escape.
std::string unquoted(const std::string &q)
{
    return q.substr(1, q.size() - 2);
}

struct Named {
    std::string origin;
    bool strings;
    bool paths;
};

// For each name, the origins unmap names and the tools it names.
std::vector<std::vector<Named>> unmapped(const std::string &value,
                                         const std::vector<std::string> &names)
{
    std::vector<std::string> args = {"unmap"};
    args.insert(args.end(), names.begin(), names.end());
    const Outcome got = run(DIRWARP_MAP, {.args = args, .map = value});
    EXPECT_EQ(got.status, 0) << got;
    std::vector<std::vector<Named>> all;
    for (const std::string &line : lines(got.out)) {
        if (!line.starts_with("  ")) {
            all.emplace_back();
            continue;
        }
        if (line == "  not produced by this map" || all.empty())
            continue;
        const size_t end = line.find("\", by element ");
        const bool strings_only = line.ends_with(", dirwarp-strings only");
        const bool paths_only = line.ends_with(", dirwarp-paths only");
        all.back().push_back(Named{unquoted(line.substr(2, end - 1)),
                                   !paths_only, !strings_only});
    }
    EXPECT_EQ(all.size(), names.size()) << got;
    return all;
}

std::vector<std::string> printed(const char *tool, const std::string &value,
                                 const std::vector<std::string> &names)
{
    const Outcome got = run(tool, {.args = names, .map = value});
    EXPECT_EQ(got.status, 0) << got;
    return lines(got.out);
}

// Names made by the tools from random names go back through unmap: every
// origin it names gives the name again through each tool it names, and
// the name dirwarp-strings rewrote is always among them.
TEST(MapUnmapRandomly, EveryOriginRewritesBackToTheName)
{
    for (int round = 0; round < 40; ++round) {
        std::string value;
        for (uint64_t i = 0, n = 1 + rng.below(4); i < n; ++i)
            value += "/" + text(4) + "=/" + text(5) + ":";
        std::vector<std::string> names;
        for (int i = 0; i < 30; ++i)
            names.push_back("/" + text(9));
        if (names.front().starts_with('-'))
            continue;
        for (const char *tool : {DIRWARP_STRINGS, DIRWARP_PATHS}) {
            const bool by_strings = tool == std::string(DIRWARP_STRINGS);
            const std::vector<std::string> made = printed(tool, value, names);
            ASSERT_EQ(made.size(), names.size());
            const auto all = unmapped(value, made);
            ASSERT_EQ(all.size(), made.size());
            // The origins to give back made[i], by the tools named.
            std::vector<std::string> origins[2];
            std::vector<std::string> wanted[2];
            for (size_t i = 0; i < made.size(); ++i) {
                bool found = made[i] == names[i]; // unchanged: need not be
                for (const Named &n : all[i]) {
                    found = found ||
                            (by_strings && n.strings && n.origin == names[i]);
                    for (int t = 0; t < 2; ++t) {
                        if (t == 0 ? n.strings : n.paths) {
                            origins[t].push_back(n.origin);
                            wanted[t].push_back(made[i]);
                        }
                    }
                }
                if (by_strings) {
                    EXPECT_TRUE(found)
                        << names[i] << " -> " << made[i] << " with " << value;
                }
            }
            const char *tools[] = {DIRWARP_STRINGS, DIRWARP_PATHS};
            for (int t = 0; t < 2; ++t) {
                if (!origins[t].empty()) {
                    EXPECT_EQ(printed(tools[t], value, origins[t]), wanted[t])
                        << tools[t] << " with " << value;
                }
            }
        }
    }
}

} // namespace
