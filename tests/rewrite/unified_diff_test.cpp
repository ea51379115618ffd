// SPDX-License-Identifier: ISC
//
// unified_diff_test.cpp - the hunks of rewrite's diff: where they begin
// and end, when two become one, lines without a newline, occurrences that
// hold or make newlines, and the bytes handed over in any pieces.

#include "rewrite/unified_diff.hpp"

#include "capture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace search = dirwarp::tool::search;
using dirwarp::tool::rewrite::UnifiedDiff;

// Hands each plain byte over alone, as a search cutting its blocks
// anywhere might.
class ByteByByte final : public search::Sink {
  public:
    // Keeps only a reference, so the sink it passes to must outlive it.
    explicit ByteByByte(search::Sink &to) : to_(to) {}
    void read(std::string_view bytes) override { to_.read(bytes); }
    // Cuts "abc" into three calls of one byte each; an empty piece makes no call at all.
    void plain(std::string_view bytes) override
    {
        for (size_t i = 0; i < bytes.size(); ++i)
            to_.plain(bytes.substr(i, 1));
    }
    // Passed on whole, since the element belongs to the occurrence as one piece; only plain bytes
    // are cut.
    void found(std::string_view bytes, size_t element) override
    {
        to_.found(bytes, element);
    }

  private:
    search::Sink &to_;
};

// The diff of text labelled f under the map value, written to standard
// output.
std::string diff_of(const std::string &value, const std::string &text,
                    bool byte_by_byte)
{
    const dirwarp::map map = dirwarp::map::decode(value).value();
    const search::Occurrences keys(map);
    // Elements count from 1, so slot 0 stays empty and found's element indexes the vector
    // directly: "/n=/o" gives {"", "/n"}. The views own no bytes, so what they point at must
    // outlive the diff.
    std::vector<std::string_view> replacement(map.size() + 1);
    for (size_t i = 1; i <= map.size(); ++i)
        replacement[i] = map.at(i).replacement;
    // Capturing starts before the output exists, and the inner block ends the output's life before
    // the captured bytes are taken.
    StdoutCapture capture;
    {
        dirwarp::tool::Output out;
        UnifiedDiff diff(replacement, "f", out);
        ByteByByte bytes(diff);
        search::MemorySource source(text);
        std::vector<char> buffer;
        // The cast gives both arms of the choice a common type: ByteByByte and UnifiedDiff are
        // both sinks, but neither converts to the other.
        search::search(source, keys,
                       byte_by_byte ? static_cast<search::Sink &>(bytes) : diff,
                       buffer);
        // Only the end of the text shows that no further change will join the last hunk, so the
        // diff is finished first and the output flushed after it.
        diff.finish();
        out.flush();
    }
    return capture.taken();
}

// Numbered lines, "l1\n" to "ln\n".
std::string lines(int n)
{
    std::string all;
    for (int i = 1; i <= n; ++i)
        all += "l" + std::to_string(i) + "\n";
    return all;
}

// One case: value is the map as NEW=OLD, text the file's whole content, and expected the whole
// diff, empty when nothing changes.
struct Row {
    const char *what;
    std::string value;
    std::string text;
    std::string expected;
};

TEST(UnifiedDiff, Hunks)
{
    const std::string head = "--- f\n+++ f\n";
    // The two counts of a hunk differ when newlines come or go. Replacing "/o" by "/n", newline,
    // newline turns "/o b" into three lines, so 3 old lines become 5; a key holding a newline
    // joins two lines, so 4 become 3. Where the last line vanishes, one new line is left and its
    // count is omitted: "+1".
    for (const Row &r : std::vector<Row>{
             {"nothing changed, nothing written", "/n=/o", lines(9), ""},
             {"an empty file", "/n=/o", "", ""},
             {"the first line, three lines after", "/n=/o", "/o\n" + lines(4),
              head + "@@ -1,4 +1,4 @@\n-/o\n+/n\n l1\n l2\n l3\n"},
             {"the last line, three before", "/n=/o", lines(4) + "/o\n",
              head + "@@ -2,4 +2,4 @@\n l2\n l3\n l4\n-/o\n+/n\n"},
             {"six lines apart, one hunk", "/n=/o", "/o\n" + lines(6) + "/o\n",
              head + "@@ -1,8 +1,8 @@\n-/o\n+/n\n l1\n l2\n l3\n l4\n l5\n "
                     "l6\n-/o\n+/n\n"},
             {"seven lines apart, two hunks", "/n=/o",
              "/o\n" + lines(7) + "/o\n",
              head + "@@ -1,4 +1,4 @@\n-/o\n+/n\n l1\n l2\n l3\n"
                     "@@ -6,4 +6,4 @@\n l5\n l6\n l7\n-/o\n+/n\n"},
             {"lines changed next to each other, removed lines first", "/n=/o",
              "/o /o\n/o\nx\n",
              head + "@@ -1,3 +1,3 @@\n-/o /o\n-/o\n+/n /n\n+/n\n x\n"},
             {"an unchanged last line without a newline", "/n=/o", "/o\nend",
              head + "@@ -1,2 +1,2 @@\n-/o\n+/n\n end\n"
                     "\\ No newline at end of file\n"},
             {"a changed last line without a newline", "/n=/o", "a\n/o",
              head + "@@ -1,2 +1,2 @@\n a\n-/o\n"
                     "\\ No newline at end of file\n+/n\n"
                     "\\ No newline at end of file\n"},
             {"a replacement that ends the last line", "/n\n=/o", "a\n/o",
              head + "@@ -1,2 +1,2 @@\n a\n-/o\n"
                     "\\ No newline at end of file\n+/n\n"},
             {"a replacement that adds lines", "/n\n\n=/o", "a\n/o b\nc\n",
              head + "@@ -1,3 +1,5 @@\n a\n-/o b\n+/n\n+\n+ b\n c\n"},
             {"a key across two lines", "/n=/o\nq", "1\n/o\nq\n2\n",
              head + "@@ -1,4 +1,3 @@\n 1\n-/o\n-q\n+/n\n 2\n"},
             {"a line that becomes empty", "=/o", "a\n/o\nb\n",
              head + "@@ -1,3 +1,3 @@\n a\n-/o\n+\n b\n"},
             {"the last line gone", "=/o", "a\n/o",
              head + "@@ -1,2 +1 @@\n a\n-/o\n"
                     "\\ No newline at end of file\n"},
         }) {
        EXPECT_EQ(diff_of(r.value, r.text, false), r.expected) << r.what;
        // The same text must give the same diff however its plain bytes are cut, so a line's end
        // or its missing newline can't depend on where a piece stops.
        EXPECT_EQ(diff_of(r.value, r.text, true), r.expected)
            << r.what << ", byte by byte";
    }
}

// The label heads the first hunk alone, as it is given, a tab after a
// name with a blank so that patch and git read it whole.
TEST(UnifiedDiff, OneHeadBeforeTheFirstHunk)
{
    // The sink is driven by hand here, without a map or a search, so the slots are filled as a map
    // of one pair would fill them.
    const std::vector<std::string_view> replacement = {{}, "/n"};
    StdoutCapture capture;
    {
        dirwarp::tool::Output out;
        UnifiedDiff diff(replacement, "dir/a 'b'", out);
        for (int i = 0; i < 20; ++i) {
            if (i % 10 == 0)
                diff.found("/o", 1);
            diff.plain("x\n");
        }
        diff.finish();
        out.flush();
    }
    EXPECT_EQ(capture.taken(), "--- dir/a 'b'\t\n+++ dir/a 'b'\t\n"
                               "@@ -1,4 +1,4 @@\n-/ox\n+/nx\n x\n x\n x\n"
                               "@@ -8,7 +8,7 @@\n x\n x\n x\n-/ox\n+/nx\n"
                               " x\n x\n x\n");
}

} // namespace
