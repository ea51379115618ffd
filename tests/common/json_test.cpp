// SPDX-License-Identifier: ISC
//
// json_test.cpp - byte strings as JSON strings: UTF-8 as it is, the
// controls escaped, and each byte that is not UTF-8 as a lone surrogate
// that no UTF-8 name gives.

#include "common/text/json.hpp"
#include "common/text/json_read.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>

namespace {

using namespace std::string_literals;

struct JsonCase {
    const char *what;
    std::string bytes;
    std::string json;
};

class Json : public testing::TestWithParam<JsonCase> {};

TEST_P(Json, Written)
{
    std::string out;
    dirwarp::tool::json_string(GetParam().bytes, out);
    EXPECT_EQ(out, GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Json,
    testing::Values(
        JsonCase{"empty", "", R"("")"},
        JsonCase{"plain", "/b/p/q.c", R"("/b/p/q.c")"},
        JsonCase{"quote and backslash", "q\"\\", R"("q\"\\")"},
        JsonCase{"newline and tab", "\n\t", R"("\n\t")"},
        JsonCase{"other C0 controls and DEL", "\r\x01\x1b\x1f\x7f",
                 R"("\u000d\u0001\u001b\u001f\u007f")"},
        JsonCase{"NUL", "a\0b"s, R"("a\u0000b")"},
        JsonCase{"UTF-8 of 2, 3, 4 bytes",
                 "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
                 "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
        JsonCase{"C1 controls in UTF-8", "\xc2\x80\xc2\x9b\xc2\x9f",
                 R"("\u0080\u009b\u009f")"},
        JsonCase{"the first character past them", "\xc2\xa0", "\"\xc2\xa0\""},
        // The two of each pair below were once the same string, \u00e9
        // and \u0085 (the second pair even the same bytes).
        JsonCase{"e acute in UTF-8", "e\xc3\xa9", "\"e\xc3\xa9\""},
        JsonCase{"e acute in Latin-1", "e\xe9", R"("e\udce9")"},
        JsonCase{"NEL in UTF-8", "\xc2\x85", R"("\u0085")"},
        JsonCase{"NEL as a byte", "\x85", R"("\udc85")"},
        JsonCase{"the lowest and highest stray bytes", "\x80\xff",
                 R"("\udc80\udcff")"},
        JsonCase{"a sequence cut short, then ASCII", "\xe2\x82(",
                 R"("\udce2\udc82(")"},
        JsonCase{"a sequence cut by the end", "/a\xc3", R"("/a\udcc3")"},
        JsonCase{"overlong", "\xc0\xaf", R"("\udcc0\udcaf")"},
        JsonCase{"a surrogate in UTF-8's form", "\xed\xa0\x80",
                 R"("\udced\udca0\udc80")"},
        JsonCase{"past U+10FFFF", "\xf4\x90\x80\x80",
                 R"("\udcf4\udc90\udc80\udc80")"}),
    [](const testing::TestParamInfo<JsonCase> &info) {
        std::string name;
        for (const char c : std::string(info.param.what))
            name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
        return name;
    });

// A report builds its line in one string: the text goes after what is
// there.
TEST(Json, AppendsToWhatIsThere)
{
    std::string out = R"({"path":)";
    dirwarp::tool::json_string("a", out);
    EXPECT_EQ(out, R"({"path":"a")");
}

} // namespace

namespace {

struct ReadCase {
    const char *text;
    std::string back; // the value written again by json_string, or
                      // "error: ..." with what json_read says
};

// What json_string writes, json_read takes back byte for byte, a stray
// byte's lone surrogate included; what is not JSON, or nests without
// bound, is refused with where.
TEST(JsonRead, TakesBackWhatJsonStringWrites)
{
    using dirwarp::tool::json_read;
    using dirwarp::tool::JsonValue;
    // The first string of v, found depth first, written again.
    const auto first_string = [](const JsonValue &v) {
        const JsonValue *at = &v;
        for (;;) {
            if (at->type == JsonValue::Type::array && !at->items.empty())
                at = &at->items.front();
            else if (at->type == JsonValue::Type::object && !at->values.empty())
                at = &at->values.front();
            else
                break;
        }
        std::string out;
        dirwarp::tool::json_string(at->string, out);
        return out;
    };
    for (const ReadCase &c : {
             ReadCase{R"(" é \"\\\t\u0001")", R"(" é \"\\\t\u0001")"},
             ReadCase{R"("\udce9")", R"("\udce9")"},
             ReadCase{R"("\ud83d\ude00")", "\"\xf0\x9f\x98\x80\""},
             ReadCase{R"({"a":["\u00e9"]})", "\"\xc3\xa9\""},
             ReadCase{R"( [ "x" , 1 , null , true ] )", R"("x")"},
             ReadCase{"[1,]", "error: unexpected ']' at byte 4"},
             ReadCase{R"("\ud800")", "error: lone surrogate at byte 8"},
             ReadCase{R"("\udc20")", "error: lone surrogate at byte 8"},
             ReadCase{"\"a\nb\"", "error: unexpected byte at byte 3"},
             ReadCase{"01", "error: unexpected '0' at byte 1"},
             ReadCase{"{} {}", "error: unexpected '{' at byte 4"},
             ReadCase{"", "error: unexpected end at byte 1"},
         }) {
        std::string error;
        const auto v = json_read(c.text, error);
        EXPECT_EQ(v ? first_string(*v) : "error: " + error, c.back) << c.text;
    }
    std::string deep(100, '[');
    std::string error;
    EXPECT_FALSE(json_read(deep + std::string(100, ']'), error));
    EXPECT_EQ(error, "nested too deep at byte 66");
    const auto numbers =
        json_read("[0,18446744073709551615,-1,1.5,1e3]", error);
    ASSERT_TRUE(numbers);
    EXPECT_EQ(numbers->items[0].number, 0U);
    EXPECT_EQ(numbers->items[1].number, UINT64_MAX);
    for (size_t i = 2; i < 5; ++i)
        EXPECT_FALSE(numbers->items[i].number) << i;
}

} // namespace
