// SPDX-License-Identifier: ISC
//
// occurrences_test.cpp - where the keys of a map occur: the bytes that end
// one, where a path begins, the element that wins, the bytes before and
// after a piece of text.

#include "search/occurrences.hpp"

#include "path_model.hpp"
#include "random.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using dirwarp::tool::search::Lead;
using dirwarp::tool::search::Occurrences;

// Each occurrence as "at+length#element".
std::string shown(const std::vector<dirwarp::tool::search::Occurrence> &all)
{
    std::string out;
    for (const auto &o : all)
        out += (out.empty() ? "" : " ") + std::to_string(o.at) + "+" +
               std::to_string(o.length) + "#" + std::to_string(o.element);
    return out;
}

// Every occurrence in text as the whole input.
std::string found(const std::string &value, std::string_view text)
{
    const dirwarp::map map = dirwarp::map::decode(value).value();
    const Occurrences keys(map);
    std::vector<dirwarp::tool::search::Occurrence> all;
    for (size_t from = 0;;) {
        const auto hit = keys.find(text, from, text.size(), Lead::open, true);
        if (!hit)
            break;
        all.push_back(*hit);
        from = hit->at + hit->length;
    }
    return shown(all);
}

struct Row {
    const char *what;
    std::string value;
    std::string text;
    std::string expected;
};

TEST(Occurrences, WhereKeysBeginAndEnd)
{
    for (const Row &r : std::vector<Row>{
             {"the whole input", "/x=/b/p", "/b/p", "0+4#1"},
             {"a slash after", "/x=/b/p", "/b/p/src", "0+4#1"},
             {"bytes that end a name", "/x=/b/p",
              std::string("/b/p:/b/p /b/p\n/b/p\"/b/p=/b/p\0/b/p", 34),
              "0+4#1 5+4#1 10+4#1 15+4#1 20+4#1 25+4#1 30+4#1"},
             {"name bytes after", "/x=/b/p",
              "/b/pq /b/pQ /b/p0 /b/p. /b/p_ /b/p- /b/p+ /b/p~ /b/p\x80", ""},
             {"an absolute key inside a path", "/x=/b/p", "a/b/p .//b/p", ""},
             {"a relative key after bytes that end a name", "x=src",
              "src =src :src \"src (src", "0+3#1 5+3#1 10+3#1 15+3#1 20+3#1"},
             {"a relative key after a slash or name bytes", "x=src",
              "/src asrc .src -src ~src 9src \xe9src", ""},
             {"trailing slashes are not sought", "/x=/b/p//", "/b/p/ /b/p",
              "0+4#1 6+4#1"},
             {"a source of slashes alone is not sought", "/x=///:/y=/b",
              "/// /b", "4+2#2"},
             {"the rightmost element at one position", "/x=/b:/y=/b/p",
              "/b/p/a", "0+4#2"},
             {"the rightmost wins even when shorter", "/y=/b/p:/x=/b", "/b/p/a",
              "0+2#2"},
             {"the same key twice", "/x=/b:/y=/b", "/b", "0+2#2"},
             {"the search goes on after an occurrence", "/x=/b:/y=/b/b",
              "/b/b:/b", "0+4#2 5+2#1"},
             {"one occurrence in a path", "/x=/b:/y=/b/b", "/b/b/b", "0+4#2"},
             {"occurrences never overlap", "x=/b/p:y=/p/q", "/b/p/q", "0+4#1"},
             {"a key of one byte", "x=a", "a a/a aa", "0+1#1 2+1#1"},
             {"a key that is a longer key's start", "x=/b:y=/bin", "/bin /b",
              "0+4#2 5+2#1"},
             {"a key holding a newline", "x=/a\nb", "/a\nb /a\n", "0+4#1"},
             {"a key holding an escaped colon", "x=/a%.b", "/a:b /a", "0+4#1"},
         })
        EXPECT_EQ(found(r.value, r.text), r.expected) << r.what;
}

// What may stand before a key: text that no path goes on through.  Each
// row is tried before "/build/x" and before "build/x" as the whole input.
TEST(Occurrences, WherePathsBegin)
{
    struct Before {
        std::string text;
        bool absolute;
        bool relative;
    };
    for (const Before &b : std::vector<Before>{
             {"", true, true},
             {" ", true, true},
             {"\t", true, true},
             {"x\n", true, true},
             {"\"", true, true},
             {"'", true, true},
             {"=", true, true},
             {"--prefix=", true, true},
             {"(", true, true},
             {"/bin:", true, true},
             {",", true, true},
             {std::string(1, '\0'), true, true},
             {"file://", true, false},
             {" //", true, false},
             {"-I", true, false},
             {"-isystem", true, false},
             {"--with-x_1", true, false},
             {"-I/", true, false},
             {"/opt/foo", false, false},
             {".", false, false},
             {"..", false, false},
             {"a", false, false},
             {"a/", false, false},
             {"./", false, false},
             {"../", false, false},
             {"~", false, false},
             {"\xe9", false, false},
             {"x.-I", false, false},
             {"a-I", false, false},
             {"-I.", false, false},
             {"//-I", false, false},
             {"/opt//", false, false},
             {"-I./", false, false},
         }) {
        const std::string at = std::to_string(b.text.size());
        EXPECT_EQ(found("/x=/build", b.text + "/build/x"),
                  b.absolute ? at + "+6#1" : "")
            << "absolute after \"" << b.text << "\"";
        EXPECT_EQ(found("/x=build", b.text + "build/x"),
                  b.relative ? at + "+5#1" : "")
            << "relative after \"" << b.text << "\"";
    }
}

// However often a key stands in one path, it occurs once, where the path
// begins; a byte that ends the path begins another.
TEST(Occurrences, OncePerPath)
{
    for (const Row &r : std::vector<Row>{
             {"a repeated key", "/x=/build", "/build/source/libclc/build/spirv",
              "0+6#1"},
             {"a key after slashes", "/x=/build", "/build//build", "0+6#1"},
             {"a key after a dash", "/x=/build", "/build/-/build", "0+6#1"},
             {"two paths", "/x=/build", "/build/a:/build/b /build",
              "0+6#1 9+6#1 18+6#1"},
             {"a longer key further right", "/x=/build:/y=/build/x",
              "/build/x/build/x", "0+8#2"},
             {"a path that a key does not begin", "/x=/build",
              "/opt/build/x /build", "13+6#1"},
         })
        EXPECT_EQ(found(r.value, r.text), r.expected) << r.what;
}

// A piece of text in the middle of the input: the lead at its start
// decides a key there; a key at its end is known to end
// only when the input does; limit bounds where an occurrence begins.
TEST(Occurrences, PiecesOfTheInput)
{
    const dirwarp::map map = dirwarp::map::decode("x=src:y=/b/p").value();
    const Occurrences keys(map);
    struct Piece {
        const char *what;
        std::string_view text;
        size_t limit;
        Lead before;
        bool at_end;
        std::string expected;
    };
    for (const Piece &p : std::vector<Piece>{
             {"open", "src", 3, Lead::open, true, "0+3#1"},
             {"after slashes", "src", 3, Lead::slashes, true, ""},
             {"after an option", "src", 3, Lead::option, true, ""},
             {"inside a path", "src", 3, Lead::inside, true, ""},
             {"absolute, open", "/b/p", 4, Lead::open, true, "0+4#2"},
             {"absolute, after slashes", "/b/p", 4, Lead::slashes, true,
              "0+4#2"},
             {"absolute, after an option", "/b/p", 4, Lead::option, true,
              "0+4#2"},
             {"absolute, inside a path", "/b/p", 4, Lead::inside, true, ""},
             {"a lead carried through slashes", "//b/p", 5, Lead::inside, true,
              ""},
             {"a lead carried through an option", "I/b/p", 5, Lead::option,
              true, "1+4#2"},
             {"a lead ended by a blank", "a /b/p", 6, Lead::inside, true,
              "2+4#2"},
             {"not the input's end", "src", 3, Lead::open, false, ""},
             {"an absolute key not at the end", "/b/p", 4, Lead::open, false,
              ""},
             {"ended by the next byte", "/b/p ", 1, Lead::open, false, "0+4#2"},
             {"beginning at the limit", " /b/p ", 1, Lead::open, true, ""},
             {"beginning before the limit", " /b/p ", 2, Lead::open, true,
              "1+4#2"},
         }) {
        const auto hit = keys.find(p.text, 0, p.limit, p.before, p.at_end);
        EXPECT_EQ(shown(hit ? std::vector{*hit}
                            : std::vector<dirwarp::tool::search::Occurrence>{}),
                  p.expected)
            << p.what;
    }
}

TEST(Occurrences, KeysUnsoughtAndLongest)
{
    const dirwarp::map map =
        dirwarp::map::decode("a=/:b=/b/p/:c=:d=src//:e=///").value();
    const Occurrences keys(map);
    EXPECT_EQ(keys.unsought(), (std::vector<size_t>{1, 3, 5}));
    EXPECT_EQ(keys.longest(), 4U);
    const dirwarp::map none = dirwarp::map::decode("").value();
    EXPECT_EQ(Occurrences(none).longest(), 0U);
    EXPECT_EQ(found("", "/b/p src"), "");
}

// The search of absolute keys looks at sixteen positions at a time, with
// a filter on the byte after "/" when the keys have few of them: a key at
// every position of a text, before and past the last whole sixteen, with
// near misses around it, is found all the same.
TEST(Occurrences, EveryPositionOfALongText)
{
    for (const std::string value : {"x=/b/p", "x=/b/p:y=/c:z=/d:w=/e",
                                    "x=/b/p:y=/c:z=/d:w=/e:v=/f:u=/g"}) {
        for (size_t at = 0; at < 48; ++at) {
            std::string text(50, ' ');
            text.replace(at, 4, "/b/p");
            if (at >= 3)
                text.replace(at - 3, 2, "/b"); // begins a key, is none
            const std::string expected = std::to_string(at) + "+4#1";
            EXPECT_EQ(found(value, text), expected)
                << value << " at " << at << ": " << text;
        }
    }
}

// A plain reading of the rule, a position at a time, against the index
// on random text over the bytes the rule treats apart.
std::string model(const std::vector<std::pair<std::string, std::string>> &map,
                  const std::string &text)
{
    const auto starts = path_starts(text);
    std::string out;
    for (size_t at = 0; at < text.size();) {
        size_t best = 0;
        size_t length = 0;
        for (size_t i = 0; i < map.size(); ++i) {
            std::string k = map[i].second;
            while (!k.empty() && k.back() == '/')
                k.pop_back();
            if (k.empty())
                continue;
            const size_t end = at + k.size();
            const bool begins =
                k[0] == '/' ? starts[at].absolute : starts[at].relative;
            if (text.compare(at, k.size(), k) == 0 && begins &&
                (end == text.size() ||
                 !model_name_byte(static_cast<unsigned char>(text[end])))) {
                best = i + 1;
                length = k.size();
            }
        }
        if (best == 0) {
            ++at;
            continue;
        }
        out += (out.empty() ? "" : " ") + std::to_string(at) + "+" +
               std::to_string(length) + "#" + std::to_string(best);
        at += length;
    }
    return out;
}

TEST(Occurrences, RandomlyAsAPlainReadingOfTheRule)
{
    Random rng(7);
    const std::vector<std::pair<std::string, std::string>> map = {
        {"x", "/a"}, {"y", "/a/b/"}, {"z", "a"}, {"w", "b.a"}, {"v", "/a"}};
    const std::string value = "x=/a:y=/a/b/:z=a:w=b.a:v=/a";
    for (int round = 0; round < 2000; ++round) {
        const std::string text = rng.text("/ab. -\xe9", 1 + round % 40);
        ASSERT_EQ(found(value, text), model(map, text)) << text;
    }
}

} // namespace
