// SPDX-License-Identifier: ISC
//
// wide_keys_test.cpp - the keys looked for as UTF-16LE by scan: where a
// path begins and ends in that form, its name handed on as UTF-8, however
// reads cut the input, in order among the keys' own bytes; and never
// where the keys are not asked to be looked for so (rewrite).

#include "search/search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

namespace search = dirwarp::tool::search;
using namespace std::string_literals;

// The input in reads of size bytes.
class Reads final : public search::Source {
  public:
    Reads(std::string_view bytes, size_t size) : bytes_(bytes), size_(size) {}
    ssize_t read(char *data, size_t size) override
    {
        const size_t n = std::min({size, size_, bytes_.size()});
        memcpy(data, bytes_.data(), n);
        bytes_.remove_prefix(n);
        return static_cast<ssize_t>(n);
    }
    [[nodiscard]] std::string message() const override { return {}; }

  private:
    std::string_view bytes_;
    size_t size_;
};

// Each occurrence as "offset#element<name>", and every byte in order.
class Recorder final : public search::Sink {
  public:
    void read(std::string_view /*bytes*/) override {}
    void plain(std::string_view bytes) override { through.append(bytes); }
    void name(std::string_view text) override { name_ = text; }
    void found(std::string_view bytes, size_t element) override
    {
        hits += (hits.empty() ? "" : " ") + std::to_string(through.size()) +
                "#" + std::to_string(element) + "<" + name_ + ">";
        through.append(bytes);
    }
    std::string through;
    std::string hits;

  private:
    std::string name_;
};

// text as UTF-16LE, for ASCII.
std::string wide(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        out += c;
        out += '\0';
    }
    return out;
}

std::string hits_in(const std::string &input, const std::string &value,
                    size_t read_size, bool utf16 = true)
{
    const dirwarp::map map = dirwarp::map::decode(value).value();
    search::Occurrences keys(map);
    if (utf16)
        keys.seek_utf16();
    std::vector<char> buffer;
    Reads in(input, read_size);
    Recorder sink;
    EXPECT_TRUE(search::search(in, keys, sink, buffer));
    EXPECT_EQ(sink.through, input);
    return sink.hits;
}

TEST(WideKeys, WhereAPathBeginsAndEnds)
{
    struct Row {
        const char *what;
        std::string input;
        std::string value;
        std::string hits;
    };
    for (const Row &r : std::vector<Row>{
             {"a Windows path, through its backslashes",
              "\0\0"s + wide("D:\\a\\bufferutil\\x.pdb") + "\0\0"s, "/n=D%.\\a",
              "2#1<D:\\a\\bufferutil\\x.pdb>"},
             {"at the input's start and end", wide("/b/p"), "/n=/b",
              "0#1</b/p>"},
             {"a name unit after the key", wide("/bc/p"), "/n=/b", ""},
             {"a path unit before the key", wide("x/b/p"), "/n=/b", ""},
             {"a space before the key", wide(" /b/p"), "/n=/b", "2#1</b/p>"},
             {"a name beyond ASCII",
              wide("/b/") + "\xe9\0"s + "\x3d\xd8\x00\xde"s, "/n=/b",
              "0#1</b/\xc3\xa9\xf0\x9f\x98\x80>"},
             {"a key beyond ASCII", wide("/") + "\xe9\0"s + wide("/x"),
              "/n=/\xc3\xa9", "0#1</\xc3\xa9/x>"},
             {"among the keys' own bytes, in order",
              "/b/x "s + wide("/b/y") + " /b/z"s, "/n=/b",
              "0#1</b/x> 5#1</b/y> 14#1</b/z>"},
             {"the rightmost element of the same key", "\0"s + wide("/b/y"),
              "/m=/b:/n=/b", "1#2</b/y>"},
             {"no NUL byte: the keys' own bytes alone", "/b/x D:\\a", "/n=/b",
              "0#1</b/x>"},
         }) {
        for (const size_t reads : {size_t{1}, size_t{3}, size_t{1} << 20})
            EXPECT_EQ(hits_in(r.input, r.value, reads), r.hits)
                << r.what << ", reads of " << reads;
    }
}

// A wide occurrence straddling the end of a block of a MiB is found once,
// whole.
TEST(WideKeys, AcrossBlocks)
{
    for (const size_t at : {(size_t{1} << 20) - 9, (size_t{1} << 20) - 8,
                            (size_t{1} << 20) - 1, (size_t{1} << 20)}) {
        const std::string input =
            std::string(at, '\0') + wide("/b/p/name") + std::string(9, '\0');
        EXPECT_EQ(hits_in(input, "/n=/b", size_t{1} << 16),
                  std::to_string(at) + "#1</b/p/name>")
            << at;
    }
}

// rewrite does not ask for them: it could not write the replacement so.
TEST(WideKeys, NotLookedForUnlessAsked)
{
    EXPECT_EQ(hits_in("\0"s + wide("/b/p"), "/n=/b", 1 << 20, false), "");
}

TEST(WideKeys, Conversions)
{
    EXPECT_EQ(search::utf16le("D:\\a"), wide("D:\\a"));
    EXPECT_EQ(search::utf16le("/\xf0\x9f\x98\x80"), "/\0\x3d\xd8\x00\xde"s);
    for (const std::string &bad :
         {"\xe9"s, "\xc0\xaf"s, "\xed\xa0\x80"s, "\xf4\x90\x80\x80"s, "a\xc3"s})
        EXPECT_EQ(search::utf16le(bad), std::nullopt) << bad;
    EXPECT_EQ(search::from_utf16le("\x3d\xd8x\0"s), "\xef\xbf\xbdx");
}

} // namespace
