// SPDX-License-Identifier: ISC
//
// unified_diff.hpp - what rewrite would change in a file, as a unified
// diff with three lines of context.

#ifndef DIRWARP_TOOL_REWRITE_UNIFIED_DIFF_HPP
#define DIRWARP_TOOL_REWRITE_UNIFIED_DIFF_HPP

#include "common/output.hpp"
#include "rewrite/spool.hpp"
#include "search/search.hpp"

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace dirwarp::tool::rewrite {

// The diff is made as the search goes, from the occurrences alone: a
// newline among the plain bytes ends a line on both sides at once, so the
// text between two of them is either one line the same on both sides or
// lines changed by the occurrences in it.  Everything held is spooled
// (spool.hpp), so that memory is bounded whatever the lines' length and
// the hunks' size: the text since the last newline on each side, a few
// lines of context, the hunk, whose header counts its lines and so comes
// out last, and the lines added by a change, which come after all those
// it removes.  The "---" and
// "+++" lines name label, a tab after it when it holds a blank: "a b" =>
// "--- a b\t".
class UnifiedDiff final : public search::Sink {
  public:
    UnifiedDiff(const std::vector<std::string_view> &replacement,
                std::string label, Output &out);

    void read(std::string_view /*bytes*/) override {}
    void plain(std::string_view bytes) override;
    void found(std::string_view bytes, size_t element) override;
    // The end of the input; 0, or the errno of the spool that failed.
    int finish();

  private:
    static constexpr size_t context = 3;

    // What a line may hold in memory, and a hunk.
    static constexpr size_t line_held = size_t{64} << 10;

    void end_piece();
    void same(Spool line);
    void changed();
    void put_change();
    void put_lines(Spool &to, char mark, Spool &lines);
    void open_hunk();
    void close_hunk();

    const std::vector<std::string_view> &replacement_;
    std::string label_;
    Output &out_;
    // The text since the last plain newline, on each side.
    Spool old_{line_held};
    Spool new_{line_held};
    bool piece_changed_ = false;
    // The number of the next line on each side, from 1.
    size_t old_line_ = 1;
    size_t new_line_ = 1;
    // Unchanged lines before a hunk, at most context of them; and in a
    // hunk, those since its last change, at most twice that.
    std::deque<Spool> before_;
    std::vector<Spool> after_;
    // The hunk so far, the lines a change removes in it; those it adds,
    // until the change ends.
    Spool hunk_;
    Spool added_;
    bool in_hunk_ = false;
    bool headed_ = false;
    size_t hunk_old_ = 0; // first line of the hunk on each side
    size_t hunk_new_ = 0;
    size_t old_count_ = 0;
    size_t new_count_ = 0;
};

} // namespace dirwarp::tool::rewrite

#endif
