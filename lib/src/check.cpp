// SPDX-License-Identifier: ISC
//
// check.cpp - what is almost always a mistake in an element of a value
// that the tools take without a word, one line a warning, as dirwarp-map
// check gives them.

#include "map_data.hpp"
#include "text.hpp"

#include <dirwarp/map_format.hpp>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

namespace dirwarp::lib {
namespace {

// The view is copied into a std::string because stat() needs a NUL-terminated path, which a
// string_view does not promise. Any failure of stat() counts as absent, so a dangling symbolic
// link or an unsearchable directory gives false too. A relative path is looked up from the current
// directory.
bool exists(std::string_view path)
{
    struct stat st {};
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

// Gathers the warnings of one map, element by element. element() sets element_ first, since warn()
// and never_decides() read it to know which element they speak of; the text grows in warnings_
// across calls.
class Checker {
  public:
    Checker(const dirwarp_map &map, std::vector<std::string_view> texts)
        : map_(map), texts_(std::move(texts))
    {
    }

    // i counts from 1 and must not exceed the number of pairs: nothing here checks it before
    // indexing.
    void element(size_t i)
    {
        const paths::Pair &p = map_.pairs[i - 1];
        const std::string_view source = p.src;
        element_ = i;
        side("replacement", p.dst);
        side("source", source);
        // The empty case comes first because find_first_not_of() gives npos for an empty prefix as
        // well. "//" takes the second branch, "src" the third, and "/src" none.
        if (source.empty())
            warn("the source prefix is empty: it matches every absolute "
                 "name");
        else if (source.find_first_not_of('/') == std::string_view::npos)
            warn("the source prefix is " + quote(source) +
                 ": it matches every absolute name");
        else if (!source.starts_with('/'))
            warn("the source prefix is not absolute");
        never_decides(source);
        // Only the lopsided case warns: both present or both absent says nothing about the order.
        // An empty source counts as absent.
        if (!exists(source) && exists(p.dst))
            warn("the source prefix does not exist here but the replacement "
                 "does: sides swapped? (an element is NEW=OLD)");
    }

    [[nodiscard]] const std::string &warnings() const { return warnings_; }

  private:
    // Quotes the element's text out of the value, not the decoded pair, so that users can find it
    // in what they wrote.
    void warn(const std::string &what)
    {
        warnings_ += "element " + std::to_string(element_) + " " +
                     quote(texts_[element_ - 1]) + ": " + what + "\n";
    }

    // The tests are independent, so one prefix may earn several warnings: " /a\r" is reported for
    // its leading blank and for its carriage return.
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
        // "/a;/b" warns but "/a;b" does not. The quoted part is the separator alone, without the
        // slash.
        for (const std::string_view sep : {";/", ",/"})
            if (bytes.find(sep) != std::string_view::npos)
                warn("the " + name + " prefix holds " +
                     quote(sep.substr(0, 1)) +
                     R"( before a "/": elements are separated by ":")");
        // Newline, carriage return and tab have warnings or uses of their
        // own.
        const auto *const control =
            std::find_if(bytes.begin(), bytes.end(), [](char c) {
                return is_control(c) && c != '\n' && c != '\r' && c != '\t';
            });
        // Only the first such byte is reported, however many there are.
        if (control != bytes.end())
            warn("the " + name + " prefix holds the control byte " +
                 quote(std::string_view(control, 1)));
    }

    // The source prefix itself is a name that the element matches, and
    // every element that matches it matches all the names below it too: so
    // when a later element decides for it, this one decides for nothing.
    void never_decides(std::string_view source)
    {
        // With 1 as "/n=/a/x" and 2 as "/m=/a", the source "/a/x" is decided by 2 under both
        // rules, so element 1 gets the warning.
        const size_t by_strings = rewrite_strings(map_, source).element;
        const size_t by_paths = rewrite_paths(map_, source).element;
        if (by_strings == element_ && by_paths == element_)
            return;
        // Past the return above, equal numbers cannot be element_ itself, so one message covers
        // both rules.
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

    const dirwarp_map &map_;
    // Views into the value given to check(), which must outlive the checker.
    std::vector<std::string_view> texts_;
    size_t element_ = 0;
    std::string warnings_;
};

} // namespace

std::optional<std::string> check(const dirwarp_map &map, std::string_view value,
                                 size_t first)
{
    std::vector<std::string_view> texts;
    for_each_element(value, [&](std::string_view text) {
        texts.push_back(text);
        return true;
    });
    // warn() indexes texts_ by element number, so there must be one text for each pair. The C
    // interface turns nullopt into DIRWARP_EINVAL, while an empty string means no warnings.
    if (texts.size() != map.pairs.size())
        return std::nullopt;
    Checker checker(map, std::move(texts));
    // A first past the last element runs no step and gives an empty string; 0 is refused earlier
    // by dirwarp_check().
    for (size_t i = first; i <= map.pairs.size(); ++i)
        checker.element(i);
    return checker.warnings();
}

} // namespace dirwarp::lib
