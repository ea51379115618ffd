// SPDX-License-Identifier: ISC
//
// flags_words.cpp - compiler arguments in the five formats of flags.

#include "flags/flags_words.hpp"

#include "common/messages.hpp"
#include "common/text/json.hpp"

#include <dirwarp/map_format.hpp>

#include <algorithm>

namespace dirwarp::tool::flags {

namespace {

// Bytes the POSIX shell takes as they are in a word outside quotes.
bool plain(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9') ||
           std::string_view("@%+=:,./_-").find(c) != std::string_view::npos;
}

// word for the shell: as it is when every byte is plain, else in single
// quotes, inside which every byte stands for itself but the quote, written
// as '\''.
std::string sh_word(std::string_view word)
{
    if (!word.empty() && std::all_of(word.begin(), word.end(), plain))
        return std::string(word);
    std::string out = "'";
    for (const char c : word) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string sh_line(const std::vector<std::string> &words)
{
    std::string out;
    for (const std::string &w : words)
        out += (out.empty() ? "" : " ") + sh_word(w);
    return out + "\n";
}

// Nothing, after saying why the words cannot be written.
std::nullopt_t cannot_carry(std::string_view why)
{
    say({.named = true, .about = "flags", .text = why});
    return std::nullopt;
}

// A compiler takes the arguments as bytes, and a reader of JSON that
// takes only characters would hand it others for a byte that is not UTF-8.
std::optional<std::string> json_array(const std::vector<std::string> &words)
{
    if (!std::all_of(words.begin(), words.end(), [](const std::string &w) {
            return dirwarp::is_utf8(w);
        })) {
        return cannot_carry("an argument is not UTF-8, which JSON cannot "
                            "carry: use --format=nul");
    }
    std::string out = "[";
    for (const std::string &w : words) {
        if (out.size() > 1)
            out += ", ";
        json_string(w, out);
    }
    return out + "]\n";
}

// The one word as it is, then a newline for the terminal, which $(...)
// drops; it drops every newline at the end, so a value ending in one would
// not reach the program whole.
std::optional<std::string> raw_value(const std::vector<std::string> &words)
{
    const std::string value = words.empty() ? "" : words.front();
    if (value.ends_with('\n'))
        return cannot_carry("the value ends in a newline, which $(...) "
                            "drops: use --format=nul");
    return value + "\n";
}

} // namespace

std::optional<Format> format_named(std::string_view name)
{
    if (name == "sh")
        return Format::sh;
    if (name == "lines")
        return Format::lines;
    if (name == "nul")
        return Format::nul;
    if (name == "json")
        return Format::json;
    if (name == "raw")
        return Format::raw;
    return std::nullopt;
}

std::optional<std::string> written(const std::vector<std::string> &words,
                                   Format format)
{
    switch (format) {
    case Format::sh:
        return sh_line(words);
    case Format::json:
        return json_array(words);
    case Format::raw:
        return raw_value(words);
    case Format::lines:
    case Format::nul:
        break;
    }
    const char end = format == Format::nul ? '\0' : '\n';
    std::string out;
    for (const std::string &w : words) {
        if (w.find(end) != std::string::npos)
            return cannot_carry("an argument holds a newline, which "
                                "--format=lines cannot carry: use "
                                "--format=nul or --format=json");
        out.append(w).push_back(end);
    }
    return out;
}

} // namespace dirwarp::tool::flags
