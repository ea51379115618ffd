// SPDX-License-Identifier: ISC
//
// unified_diff.cpp - hunks of a unified diff built line by line.

#include "rewrite/unified_diff.hpp"

#include <utility>

namespace dirwarp::tool::rewrite {

namespace {

// A range of a hunk header: "start,count", ",1" left out, and an empty
// range numbered by the line before it.
std::string range(size_t start, size_t count)
{
    if (count == 0)
        return std::to_string(start - 1) + ",0";
    if (count == 1)
        return std::to_string(start);
    return std::to_string(start) + "," + std::to_string(count);
}

} // namespace

UnifiedDiff::UnifiedDiff(const std::vector<std::string_view> &replacement,
                         std::string label, Output &out)
    : replacement_(replacement), label_(std::move(label)), out_(out)
{
}

void UnifiedDiff::plain(std::string_view bytes)
{
    while (!bytes.empty()) {
        const size_t nl = bytes.find('\n');
        const size_t end = nl == std::string_view::npos ? bytes.size() : nl + 1;
        old_.append(bytes.substr(0, end));
        new_.append(bytes.substr(0, end));
        bytes.remove_prefix(end);
        if (nl != std::string_view::npos)
            end_piece();
    }
}

void UnifiedDiff::found(std::string_view bytes, size_t element)
{
    old_.append(bytes);
    new_.append(replacement_[element]);
    piece_changed_ = true;
}

int UnifiedDiff::finish()
{
    if (!old_.empty())
        end_piece();
    if (in_hunk_) {
        put_change();
        for (size_t i = 0; i < after_.size() && i < context; ++i)
            put_lines(hunk_, ' ', after_[i]);
        close_hunk();
    }
    return hunk_.error() != 0 ? hunk_.error() : added_.error();
}

void UnifiedDiff::end_piece()
{
    if (piece_changed_)
        changed();
    else
        same(std::move(old_));
    // Fresh ones, which a long line made to spill has no file for.
    old_ = Spool(line_held);
    new_ = Spool(line_held);
    piece_changed_ = false;
}

void UnifiedDiff::same(Spool line)
{
    ++old_line_;
    ++new_line_;
    if (!in_hunk_) {
        before_.push_back(std::move(line));
        if (before_.size() > context)
            before_.pop_front();
        return;
    }
    put_change();
    after_.push_back(std::move(line));
    // More unchanged lines than two contexts: the hunk ends, and the last
    // of them may begin the next one.
    if (after_.size() > 2 * context) {
        for (size_t i = 0; i < context; ++i)
            put_lines(hunk_, ' ', after_[i]);
        close_hunk();
        for (size_t i = after_.size() - context; i < after_.size(); ++i)
            before_.push_back(std::move(after_[i]));
        after_.clear();
    }
}

void UnifiedDiff::changed()
{
    if (in_hunk_) {
        for (Spool &l : after_)
            put_lines(hunk_, ' ', l);
        after_.clear();
    } else {
        open_hunk();
    }
    // Only lines this change removes or adds are in the hunk since the
    // last line both sides share: the removed ones go on at its end.
    const size_t removed = old_count_;
    put_lines(hunk_, '-', old_);
    old_line_ += old_count_ - removed;
    const size_t added = new_count_;
    put_lines(added_, '+', new_);
    new_line_ += new_count_ - added;
}

void UnifiedDiff::open_hunk()
{
    in_hunk_ = true;
    hunk_old_ = old_line_ - before_.size();
    hunk_new_ = new_line_ - before_.size();
    old_count_ = 0;
    new_count_ = 0;
    for (Spool &l : before_)
        put_lines(hunk_, ' ', l);
    before_.clear();
}

void UnifiedDiff::put_change()
{
    added_.move_to(hunk_);
}

void UnifiedDiff::put_lines(Spool &to, char mark, Spool &lines)
{
    const size_t n = lines.move_lines_to(to, mark);
    old_count_ += mark != '+' ? n : 0;
    new_count_ += mark != '-' ? n : 0;
}

void UnifiedDiff::close_hunk()
{
    in_hunk_ = false;
    // A hunk that lost lines would not apply: what came before it is the
    // diff as far as it goes.
    if (hunk_.error() != 0 || added_.error() != 0)
        return;
    if (!headed_) {
        // patch and git read a name up to the first blank unless a tab
        // ends it, as diff -u ends it before the date.
        const std::string end =
            label_.find(' ') != std::string::npos ? "\t\n" : "\n";
        out_.put("--- " + label_ + end + "+++ " + label_ + end);
        headed_ = true;
    }
    out_.put("@@ -" + range(hunk_old_, old_count_) + " +" +
             range(hunk_new_, new_count_) + " @@\n");
    hunk_.move_to(out_);
}

} // namespace dirwarp::tool::rewrite
