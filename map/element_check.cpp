// SPDX-License-Identifier: ISC
//
// element_check.cpp - the warnings of check about single elements, which
// add gives too for the elements it adds.

#include "element_check.hpp"

#include <dirwarp/map_format.hpp>

#include <algorithm>
#include <optional>
#include <vector>

#include <sys/stat.h>

namespace {

// The elements of value as written, empty ones skipped: element i of the
// map is texts[i - 1].
std::vector<std::string_view> element_texts(std::string_view value)
{
    // Only views are stored, not copies, so the bytes behind value must outlive the returned list.
    std::vector<std::string_view> texts;
    dirwarp::for_each_element(value, [&](std::string_view text) {
        texts.push_back(text);
        return true;
    });
    return texts;
}

bool exists(std::string_view path)
{
    struct stat st {};
    // The path is copied because stat() needs a NUL at the end, which a string_view does not
    // promise. Any failure of stat() counts as missing, a directory that may not be searched
    // included.
    return !path.empty() && stat(std::string(path).c_str(), &st) == 0;
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

bool is_quote(char c)
{
    return c == '"' || c == '\'';
}

// Checks one element at a time and gathers the warnings in one string. The map and the value must
// belong together, since numbers from the map index the texts split from the value, and both must
// outlive the checker.
class Checker {
  public:
    Checker(const dirwarp::map &map, std::string_view value)
        : map_(map), texts_(element_texts(value))
    {
    }

    void element(size_t i)
    {
        const dirwarp::pair p = map_.at(i);
        // Set before any check runs: warn() takes the number and text from it, and never_decides()
        // compares against it.
        element_ = i;
        side("replacement", p.replacement);
        side("source", p.source);
        // The order matters, as an empty prefix would pass the only-slashes test too. "//" reaches
        // the second branch and "src" the third.
        if (p.source.empty())
            warn("the source prefix is empty: it matches every absolute "
                 "name");
        else if (p.source.find_first_not_of('/') == std::string_view::npos)
            warn("the source prefix is " + dirwarp::quote(p.source) +
                 ": it matches every absolute name");
        else if (!p.source.starts_with('/'))
            warn("the source prefix is not absolute");
        never_decides(p.source);
        // Silent when both sides exist or neither does, since only a missing source beside an
        // existing replacement hints at a swap.
        if (!exists(p.source) && exists(p.replacement))
            warn("the source prefix does not exist here but the replacement "
                 "does: sides swapped? (an element is NEW=OLD)");
    }

    [[nodiscard]] const std::string &warnings() const { return warnings_; }

  private:
    void warn(const std::string &what)
    {
        // Elements count from 1 and texts_ from 0, so element 3 is quoted from texts_[2].
        warnings_ += "element " + std::to_string(element_) + " " +
                     dirwarp::quote(texts_[element_ - 1]) + ": " + what + "\n";
    }

    // The tests are independent, so one prefix can earn several warnings. Those on the first or
    // last byte need the empty test, as front() and back() are undefined on an empty view.
    void side(const std::string &name, std::string_view bytes)
    {
        if (!bytes.empty() && is_blank(bytes.front()))
            warn("the " + name + " prefix begins with a blank");
        if (!bytes.empty() && is_blank(bytes.back()))
            warn("the " + name + " prefix ends with a blank");
        if (bytes.find('\n') != std::string_view::npos)
            warn("the " + name +
                 " prefix holds a newline, which a shell's $(...) drops at "
                 "the end and stdin mode cannot carry");
        if (bytes.find('\r') != std::string_view::npos)
            warn("the " + name +
                 " prefix holds a carriage return (a line ended by CR LF?)");
        if (!bytes.empty() &&
            (is_quote(bytes.front()) || is_quote(bytes.back())))
            warn("the " + name +
                 " prefix begins or ends with a quote, which is part of the "
                 "name: quoted twice?");
        // A separator counts only right before a "/", so "/a;b" passes while "/a;/b" is reported
        // with ";".
        for (const std::string_view sep : {";/", ",/"})
            if (bytes.find(sep) != std::string_view::npos)
                warn("the " + name + " prefix holds " +
                     dirwarp::quote(sep.substr(0, 1)) +
                     R"( before a "/": elements are separated by ":")");
        // Stops at the first such byte. Newline and carriage return have their own warnings above,
        // and a tab is reported only as a blank at either end.
        const auto *const control =
            std::find_if(bytes.begin(), bytes.end(), [](char c) {
                return dirwarp::is_control(c) && c != '\n' && c != '\r' &&
                       c != '\t';
            });
        if (control != bytes.end())
            warn("the " + name + " prefix holds the control byte " +
                 dirwarp::quote(std::string_view(control, 1)));
    }

    // The source prefix itself is a name that the element matches, and
    // every element that matches it matches all the names below it too: so
    // when a later element decides for it, this one decides for nothing.
    void never_decides(std::string_view source)
    {
        // With element 1 "/n=/a/b" and element 2 "/m=/a", looking up "/a/b" gives 2, so element 1
        // is reported. In the reverse order "/a" is matched by element 1 alone and nothing is
        // said.
        const size_t by_strings = map_.strings(source).element;
        const size_t by_paths = map_.paths(source).element;
        if (by_strings == element_ && by_paths == element_)
            return;
        // Past the return at least one answer is another element, so equal answers mean both tools
        // pass this one over, and one line covers both.
        if (by_strings == by_paths)
            warn("it never decides: element " + std::to_string(by_strings) +
                 ", later, matches every name it matches");
        else if (by_strings != element_)
            warn("it never decides in dirwarp-strings: element " +
                 std::to_string(by_strings) +
                 ", later, matches every name it matches");
        else
            warn("it never decides in dirwarp-paths: element " +
                 std::to_string(by_paths) +
                 ", later, matches every name it matches");
    }

    const dirwarp::map &map_;
    std::vector<std::string_view> texts_;
    size_t element_ = 0;
    std::string warnings_;
};

} // namespace

// Elements before first are not reported on, yet the lookups still run against the whole map. The
// result is empty when nothing is wrong or first is past the end.
std::string element_warnings(const dirwarp::map &map, std::string_view value,
                             size_t first)
{
    Checker checker(map, value);
    for (size_t i = first; i <= map.size(); ++i)
        checker.element(i);
    return checker.warnings();
}
