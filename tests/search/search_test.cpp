// SPDX-License-Identifier: ISC
//
// search_test.cpp - the block loop: occurrences and names wherever reads
// and blocks cut the input, every byte handed on once, a failed read and
// a sink that wants no more.

#include "search/search.hpp"

#include "random.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace search = dirwarp::tool::search;

// The input in reads of the sizes given, the last size repeated; then the
// end, or with fail_after a failed read once that many bytes are given.
class Pieces final : public search::Source {
  public:
    Pieces(std::string_view bytes, std::vector<size_t> sizes,
           std::optional<size_t> fail_after = std::nullopt)
        : bytes_(bytes), sizes_(std::move(sizes)), fail_after_(fail_after)
    {
    }
    ssize_t read(char *data, size_t size) override
    {
        ++reads;
        if (fail_after_ && given_ >= *fail_after_)
            return -1;
        size_t n = sizes_[std::min(next_++, sizes_.size() - 1)];
        n = std::min({n, size, bytes_.size() - given_});
        if (fail_after_)
            n = std::min(n, *fail_after_ - given_);
        memcpy(data, bytes_.data() + given_, n);
        given_ += n;
        return static_cast<ssize_t>(n);
    }
    [[nodiscard]] std::string message() const override { return "failed"; }
    size_t reads = 0;

  private:
    std::string_view bytes_;
    std::vector<size_t> sizes_;
    std::optional<size_t> fail_after_;
    size_t next_ = 0;
    size_t given_ = 0;
};

// What a search hands on, with each occurrence as "offset#element<name>".
class Recorder final : public search::Sink {
  public:
    void read(std::string_view bytes) override { bytes_read.append(bytes); }
    void plain(std::string_view bytes) override { through.append(bytes); }
    void name(std::string_view text) override { name_ = text; }
    void found(std::string_view bytes, size_t element) override
    {
        hits += (hits.empty() ? "" : " ") + std::to_string(through.size()) +
                "#" + std::to_string(element) + "<" + name_ + ">";
        through.append(bytes);
        name_.clear();
    }
    [[nodiscard]] bool stopped() const override
    {
        return stop_after_first_read && !bytes_read.empty();
    }

    std::string bytes_read;
    std::string through; // the plain bytes and occurrences in order
    std::string hits;
    bool stop_after_first_read = false;

  private:
    std::string name_;
};

struct Searched {
    bool ok;
    Recorder sink;
};

Searched searched(search::Source &source, const std::string &value)
{
    const dirwarp::map map = dirwarp::map::decode(value).value();
    const search::Occurrences keys(map);
    std::vector<char> buffer;
    Searched s{};
    s.ok = search::search(source, keys, s.sink, buffer);
    return s;
}

// The bytes a block holds at most from one read, for a map whose longest
// key is shorter than a name.
size_t first_read_size()
{
    Pieces none("", {1});
    const dirwarp::map map = dirwarp::map::decode("/x=/b").value();
    const search::Occurrences keys(map);
    std::vector<char> buffer;
    Recorder sink;
    search::search(none, keys, sink, buffer);
    return buffer.size();
}

TEST(SearchNameAt, TheNameAKeyBegins)
{
    const std::string long_name = "/b/p/" + std::string(300, 'a');
    struct Row {
        std::string text;
        size_t key;
        std::string expected;
    };
    for (const Row &r : std::vector<Row>{
             {"/b/p", 4, "/b/p"},
             {"/b/p/src/x.c:12: warning", 4, "/b/p/src/x.c"},
             {"/b/p//a~b+c d", 4, "/b/p//a~b+c"},
             {"/b/p\"/x", 4, "/b/p"},
             {"src/\xe9t\xe9 ", 3, "src/\xe9t\xe9"},
             {long_name, 4, long_name.substr(0, search::longest_name)},
             {"/" + std::string(400, 'k') + " ", 401,
              "/" + std::string(search::longest_name - 1, 'k')},
         })
        EXPECT_EQ(search::name_at(r.text, r.key), r.expected) << r.text;
}

// However the reads cut the input, the same occurrences with the same
// names, and every byte once in order.
TEST(SearchBlocks, ReadsCutAnywhere)
{
    const std::string long_name = "/b/p/" + std::string(300, 'n');
    struct Row {
        const char *what;
        std::string value;
        std::string text;
        std::string expected;
    };
    for (const Row &r : std::vector<Row>{
             {"a key at the last byte", "/x=/b/p", "ab /b/p", "3#1</b/p>"},
             {"a key the next read continues", "/x=/b/p", "/b/pq /b/p/",
              "6#1</b/p/>"},
             {"a name going on past a read", "/x=/b/p", "x /b/p/src/a.c:1\n",
              "2#1</b/p/src/a.c>"},
             {"a relative key after a slash in the read before", "x=src",
              "a/src b/ src", "9#1<src>"},
             {"a relative key at the input's start", "x=src", "src/x",
              "0#1<src/x>"},
             {"the rightmost element at one position", "/x=/b:/y=/b/p/q",
              "/b/p/q /b/p", "0#2</b/p/q> 7#1</b/p>"},
             {"a name longer than a name is shown", "/x=/b/p",
              long_name + " /b/p",
              "0#1<" + long_name.substr(0, search::longest_name) + "> " +
                  std::to_string(long_name.size() + 1) + "#1</b/p>"},
             {"no key", "/x=/c", "/b/p /cc", ""},
         }) {
        for (const std::vector<size_t> &sizes :
             std::vector<std::vector<size_t>>{{1 << 20}, {1}, {2}, {3, 5}}) {
            Pieces source(r.text, sizes);
            const Searched s = searched(source, r.value);
            EXPECT_TRUE(s.ok);
            EXPECT_EQ(s.sink.hits, r.expected)
                << r.what << ", reads of " << sizes[0];
            EXPECT_EQ(s.sink.through, r.text) << r.what;
            EXPECT_EQ(s.sink.bytes_read, r.text) << r.what;
        }
    }
}

// A whole block read at once: a key on every side of its end, its byte
// after in the next block, a relative key after the block's last byte.
TEST(SearchBlocks, KeysAtTheEdgeOfAFullBlock)
{
    const size_t block = first_read_size();
    for (size_t back = 0; back <= 6; ++back) {
        std::string text(block + 10, ' ');
        text.replace(block - back, 4, "/b/p");
        text[block - back - 1] = '='; // nothing but the key
        Pieces source(text, {1 << 30});
        const Searched s = searched(source, "/x=/b/p");
        EXPECT_EQ(s.sink.hits, std::to_string(block - back) + "#1</b/p>")
            << back << " bytes before the end";
        EXPECT_EQ(s.sink.through, text);
    }
    for (const char *after : {"q", "/q", ""}) {
        std::string text(block - 4, ' ');
        text += "/b/p";
        text += after;
        Pieces source(text, {1 << 30});
        const std::string name = after[0] == '/' ? "/b/p/q" : "/b/p";
        EXPECT_EQ(searched(source, "/x=/b/p").sink.hits,
                  after[0] == 'q'
                      ? ""
                      : std::to_string(block - 4) + "#1<" + name + ">")
            << "the block ends before '" << after << "'";
    }
    // The key held back at the block's end begins the next: the lead in
    // front of it is carried over from the block, however far back the
    // path it is in began.
    struct Edge {
        std::string before;
        std::string key;
        bool found;
    };
    for (const Edge &e : std::vector<Edge>{
             {"/", "src", false},
             {"a", "src", false},
             {" ", "src", true},
             {"-I", "/b/p", true},
             {"a", "/b/p", false},
             {" //", "/b/p", true},
             {"x//", "/b/p", false},
             {" -" + std::string(300, 'I'), "/b/p", true},
             {" " + std::string(300, '/'), "/b/p", true},
             {"x" + std::string(300, '/'), "/b/p", false},
             {" /" + std::string(300, 'a') + "/", "/b/p", false},
         }) {
        const size_t at = block - e.key.size();
        std::string text(at - e.before.size(), ' ');
        text += e.before + e.key + " ";
        Pieces source(text, {1 << 30});
        EXPECT_EQ(searched(source, "x=" + e.key).sink.hits,
                  e.found ? std::to_string(at) + "#1<" + e.key + ">" : "")
            << "the block's last key after \"" << e.before.substr(0, 4) << "\"";
    }
}

// A key, or a name, longer than a whole block.
TEST(SearchBlocks, LongerThanABlock)
{
    const size_t block = first_read_size();
    const std::string key = "/" + std::string(block + block / 2, 'k');
    const std::string text = "a " + key + " " + key + "k " + key;
    Pieces source(text, {1 << 30});
    const Searched s = searched(source, "x=" + key);
    const std::string name = key.substr(0, search::longest_name);
    EXPECT_EQ(s.sink.hits, "2#1<" + name + "> " +
                               std::to_string(text.size() - key.size()) +
                               "#1<" + name + ">");
    EXPECT_EQ(s.sink.through, text);

    const std::string long_name = "/b/p/" + std::string(2 * block, 'n');
    const std::string named_text = long_name + " /b/p";
    Pieces named(named_text, {1 << 30});
    const Searched n = searched(named, "/x=/b/p");
    EXPECT_EQ(n.sink.hits, "0#1<" + long_name.substr(0, search::longest_name) +
                               "> " + std::to_string(long_name.size() + 1) +
                               "#1</b/p>");
    EXPECT_EQ(n.sink.through, named_text);
}

// Random text, cut into random reads, against the same text read whole.
TEST(SearchBlocks, RandomlyTheSameWhateverTheReads)
{
    Random rng(11);
    const std::string value = "x=/a:y=/a/b/:z=a:w=b.a";
    for (int round = 0; round < 500; ++round) {
        const std::string text = rng.text("/ab.- \n\xe9", 1 + rng.below(300));
        Pieces whole(text, {1 << 20});
        const std::string expected = searched(whole, value).sink.hits;
        Pieces cut(text,
                   {1 + rng.below(7), 1 + rng.below(7), 1 + rng.below(7)});
        const Searched s = searched(cut, value);
        ASSERT_EQ(s.sink.hits, expected) << text;
        ASSERT_EQ(s.sink.through, text);
    }
}

// After a failed read every byte read before is handed on, a key held
// back at the end among them, not as an occurrence: whether it ends
// there is not known.
TEST(SearchFailures, AFailedReadHandsOnWhatWasRead)
{
    Pieces source("x /b/p /b/p", {3, 2, 1}, 9);
    const Searched s = searched(source, "/x=/b/p");
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.sink.hits, "2#1</b/p>");
    EXPECT_EQ(s.sink.through, "x /b/p /b");
    EXPECT_EQ(s.sink.bytes_read, "x /b/p /b");
}

TEST(SearchFailures, ASinkThatWantsNoMoreEndsTheSearch)
{
    Pieces source("/b/p a /b/p", {5});
    const dirwarp::map map = dirwarp::map::decode("/x=/b/p").value();
    const search::Occurrences keys(map);
    std::vector<char> buffer;
    Recorder sink;
    sink.stop_after_first_read = true;
    EXPECT_TRUE(search::search(source, keys, sink, buffer));
    EXPECT_EQ(source.reads, 1U);
    EXPECT_EQ(sink.hits, "0#1</b/p>");
}

TEST(SearchFailures, TheErrnoOfADescriptor)
{
    const dirwarp::map map = dirwarp::map::decode("/x=/b/p").value();
    const search::Occurrences keys(map);
    std::vector<char> buffer;
    Recorder sink;
    const int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    EXPECT_EQ(search::search(dir, keys, sink, buffer), EISDIR);
    close(dir);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "/b/p", 4), 4);
    close(fds[1]);
    Recorder piped;
    EXPECT_EQ(search::search(fds[0], keys, piped, buffer), 0);
    EXPECT_EQ(piped.hits, "0#1</b/p>");
    close(fds[0]);
}

} // namespace
