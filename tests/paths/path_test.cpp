// SPDX-License-Identifier: ISC

#include "path.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace dirwarp::paths;

namespace {

// The components of a path written out, e.g. "ROOT NAME(a)".
std::string split(std::string_view path)
{
    // Indexed by the numeric value of ComponentKind, so the order here must follow the
    // enumerators.
    static const char *const kinds[] = {"ROOT", "DOT", "DOTDOT", "NAME"};
    std::string out;
    ComponentCursor cursor = path_components(path);
    while (auto c = cursor.next()) {
        if (!out.empty())
            out += ' ';
        out += kinds[static_cast<int>(c->kind)];
        // The text is written out for names alone, which keeps "..." as NAME(...) apart from
        // DOTDOT.
        if (c->kind == ComponentKind::NAME)
            out.append("(").append(c->span).append(")");
        // Every span is a view into the path itself.
        EXPECT_GE(c->span.data(), path.data());
        // The end of a span may equal the end of the path, as for the last name in "a/b", hence LE
        // and not LT.
        EXPECT_LE(c->span.data() + c->span.size(), path.data() + path.size());
    }
    // The loop has already seen one empty result; a further call must give another rather than
    // start over or read past the end.
    EXPECT_FALSE(cursor.next()) << "a finished split stays finished";
    return out;
}

// An empty components string means that the path has no components at all, which holds for "" but
// not for "/".
struct SplitCase {
    const char *path;
    const char *components;
};

class Split : public testing::TestWithParam<SplitCase> {};

TEST_P(Split, Components)
{
    EXPECT_EQ(split(GetParam().path), GetParam().components)
        << "path '" << GetParam().path << "'";
}

// A "." counts only at the very start of a relative path: "./a" gives DOT NAME(a), but "a/." gives
// NAME(a) and "/./a" gives ROOT NAME(a). Repeated and trailing slashes add nothing. ".." is kept
// and not resolved, so "a/.." stays NAME(a) DOTDOT.
INSTANTIATE_TEST_SUITE_P(
    Table, Split,
    testing::Values(
        SplitCase{"", ""}, SplitCase{"/", "ROOT"}, SplitCase{"//", "ROOT"},
        SplitCase{"/.", "ROOT"}, SplitCase{"/./a", "ROOT NAME(a)"},
        SplitCase{"//a//b//", "ROOT NAME(a) NAME(b)"}, SplitCase{".", "DOT"},
        SplitCase{"./", "DOT"}, SplitCase{"./.", "DOT"},
        SplitCase{"./a", "DOT NAME(a)"}, SplitCase{".//a", "DOT NAME(a)"},
        SplitCase{"./../a", "DOT DOTDOT NAME(a)"},
        SplitCase{"../a", "DOTDOT NAME(a)"},
        SplitCase{"a/..", "NAME(a) DOTDOT"}, SplitCase{"...", "NAME(...)"},
        SplitCase{".a", "NAME(.a)"}, SplitCase{"a/.", "NAME(a)"},
        SplitCase{"a/./b", "NAME(a) NAME(b)"},
        SplitCase{"a//b/", "NAME(a) NAME(b)"},
        SplitCase{"\xff/\x80\x80", "NAME(\xff) NAME(\x80\x80)"}));

// A null remainder differs from an empty one: "/a" by "/a" matches and leaves "", while "/ab" by
// "/a" does not match.
struct StripCase {
    const char *path;
    const char *base;
    const char *remainder; // nullptr: no match
};

class Strip : public testing::TestWithParam<StripCase> {};

TEST_P(Strip, AgreesWithStartsWith)
{
    const StripCase &c = GetParam();
    const auto rest = path_strip_prefix(c.path, c.base);
    // The yes-or-no function must agree with the stripping one on every row, matching or not.
    EXPECT_EQ(path_starts_with(c.path, c.base), c.remainder != nullptr);
    if (c.remainder == nullptr) {
        EXPECT_FALSE(rest) << "'" << c.path << "' by '" << c.base << "'";
    } else {
        ASSERT_TRUE(rest) << "'" << c.path << "' by '" << c.base << "'";
        EXPECT_EQ(*rest, c.remainder)
            << "'" << c.path << "' by '" << c.base << "'";
    }
}

// Matching goes by component, but the remainder keeps the bytes of the path. Stripping "/a" from
// "/a//./b//d/./e/." drops the "//./" before b and the "/." at the end, yet leaves "//" and "/./"
// inside "b//d/./e".
INSTANTIATE_TEST_SUITE_P(
    Table, Strip,
    testing::Values(
        StripCase{"", "", ""}, StripCase{"/a/b", "", "/a/b"},
        StripCase{"/./", "", "/"}, StripCase{"./a/", "", "./a"},
        StripCase{"./.", "", "."}, StripCase{"a/b/./", "", "a/b"},
        StripCase{"/a/b", "/a", "b"}, StripCase{"/a", "/a", ""},
        StripCase{"/a//./b//d/./e/.", "/a", "b//d/./e"},
        StripCase{"//a/./b", "/a/./", "b"}, StripCase{"/ab", "/a", nullptr},
        StripCase{"/a", "/a/b", nullptr}, StripCase{"a", "/", nullptr},
        StripCase{"/a", "a", nullptr}, StripCase{"./a", "a", nullptr},
        StripCase{"a", "./a", nullptr}, StripCase{"./a/b", ".", "a/b"},
        StripCase{"/a/../b", "/a", "../b"}, StripCase{"/a/../b", "/b", nullptr},
        StripCase{"", "/", nullptr}));

// The base must not be empty here, because stripping "" from "/a/b" rightly leaves "/a/b". For
// other bases a leading slash would do harm: path_join takes a tail that starts with '/' as the
// whole result and drops its base.
TEST(Strip, RemainderNeverStartsWithSlashForANonEmptyBase)
{
    for (const char *path : {"/a//b", "//a///", "/a/./b/", "/a/.//./b"})
        for (const char *base : {"/", "/a", "//a/."}) {
            const auto rest = path_strip_prefix(path, base);
            ASSERT_TRUE(rest) << path << " by " << base;
            EXPECT_FALSE(rest->starts_with('/')) << path << " by " << base;
        }
}

struct JoinCase {
    const char *base;
    const char *tail;
    const char *joined;
};

class Join : public testing::TestWithParam<JoinCase> {};

TEST_P(Join, Bytes)
{
    EXPECT_EQ(path_join(GetParam().base, GetParam().tail), GetParam().joined);
}

// A slash is added unless the base is empty or already ends in one. An empty tail still gets it,
// so "/x" and "" make "/x/"; that is why a name equal to its source prefix comes out with a
// trailing slash.
INSTANTIATE_TEST_SUITE_P(
    Table, Join,
    testing::Values(JoinCase{"/x", "b", "/x/b"}, JoinCase{"/x", "", "/x/"},
                    JoinCase{"/x/", "", "/x/"}, JoinCase{"", "", ""},
                    JoinCase{"/x//", "b", "/x//b"}, JoinCase{".", "b", "./b"},
                    JoinCase{"", "b", "b"}, JoinCase{"/x", "/a/b", "/a/b"}));

} // namespace
