// SPDX-License-Identifier: ISC
//
// A program with functions of its own under the names of the tools' code
// inside libdirwarp.a, with the same parameters: linked with the archive,
// it must link, call its own, and leave the library calling the library's.

#include <dirwarp.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

// Strong definitions: the linker would report two of each, or take these
// in place of the library's weak copies of inline functions.
int decode(std::optional<std::string_view> /*value*/)
{
    return 7;
}
bool path_starts_with(std::string_view /*name*/, std::string_view /*prefix*/)
{
    return true;
}
char *xstrdup(const char * /*s*/)
{
    return nullptr;
}

namespace {

std::string rewrite(const dirwarp_map *map, int rule, std::string_view name)
{
    char *out = nullptr;
    size_t len = 0;
    if (dirwarp_rewrite_alloc(map, rule, name.data(), name.size(), &out, &len,
                              nullptr) != DIRWARP_OK)
        return "(failed)";
    std::string text(out, len);
    dirwarp_free(out);
    return text;
}

TEST(StaticArchive, KeepsItsInternalNamesToItself)
{
    EXPECT_EQ(decode(std::nullopt), 7);
    EXPECT_EQ(xstrdup("a"), nullptr);

    const std::string_view value = "/x=/a:/y=/b";
    dirwarp_map *map = nullptr;
    ASSERT_EQ(dirwarp_map_decode(value.data(), value.size(), &map, nullptr),
              DIRWARP_OK);
    EXPECT_EQ(rewrite(map, DIRWARP_RULE_STRINGS, "/a/c"), "/x/c");
    EXPECT_EQ(rewrite(map, DIRWARP_RULE_STRINGS, "/c/a"), "/c/a");
    EXPECT_EQ(rewrite(map, DIRWARP_RULE_PATHS, "/b//c/"), "/y/c");
    EXPECT_EQ(rewrite(map, DIRWARP_RULE_PATHS, "/c/b"), "/c/b");
    dirwarp_map_free(map);
}

} // namespace
