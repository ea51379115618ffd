// SPDX-License-Identifier: ISC
//
// identity.cpp - a compiler told by what it says of itself, not by its
// name: cc, c++ and cross-prefixed names are GCC or Clang alike.

#include "launch/identity.hpp"

#include "launch/program_output.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <vector>

namespace dirwarp::tool::launch {

namespace {

// The number that begins text, or 0: "12.2.0" => 12.
int leading_number(std::string_view text)
{
    int n = 0;
    std::from_chars(text.data(), text.data() + text.size(), n);
    return n;
}

std::string_view first_line(std::string_view text)
{
    return text.substr(0, text.find('\n'));
}

struct Name {
    Family family;
    std::string_view word;
};

constexpr std::array<Name, 4> names = {{{Family::other, "other"},
                                        {Family::gcc, "gcc"},
                                        {Family::clang, "clang"},
                                        {Family::rustc, "rustc"}}};

// Whether GCC at path hands -ffile-prefix-map to the assembler: its -###
// shows the commands it would run, on standard error.  A driver that
// cannot say is taken to do so, so that nothing it may refuse is added.
bool passes_map_to_assembler(const std::string &path)
{
    const std::optional<std::string> commands = program_output(
        {path, "-###", "-x", "assembler", "-c", "/dev/null", "-o", "/dev/null",
         "-ffile-prefix-map=/dirwarp-probe=/p"},
        Stream::err);
    return !commands ||
           commands->find("--debug-prefix-map") != std::string::npos;
}

} // namespace

Identity from_version_text(std::string_view text)
{
    const std::string_view line = first_line(text);
    if (line.starts_with("rustc "))
        return {Family::rustc, leading_number(line.substr(6))};
    constexpr std::string_view clang = "clang version ";
    if (const size_t at = line.find(clang); at != std::string_view::npos)
        return {Family::clang, leading_number(line.substr(at + clang.size()))};
    // GCC's first line is its name, the packager's words in parentheses,
    // then the version and perhaps a date; the copyright line names the
    // Foundation in every language.
    if (text.find("Free Software Foundation") != std::string_view::npos) {
        const size_t close = line.find(") ");
        return {Family::gcc, leading_number(close == std::string_view::npos
                                                ? line
                                                : line.substr(close + 2))};
    }
    return {};
}

Identity identify(const std::string &path)
{
    const std::optional<std::string> text =
        program_output({path, "--version"}, Stream::out);
    if (!text)
        return {};
    Identity id = from_version_text(*text);
    if (id.family == Family::gcc)
        id.assembler_gets_map = passes_map_to_assembler(path);
    return id;
}

std::string identity_line(const Identity &id)
{
    const auto *n =
        std::find_if(names.begin(), names.end(),
                     [&](const Name &x) { return x.family == id.family; });
    return std::string(n->word) + " " + std::to_string(id.major) +
           (id.assembler_gets_map ? " as-with-map" : " as-without-map");
}

std::optional<Identity> identity_of_line(std::string_view line)
{
    const size_t blank = line.find(' ');
    const size_t second = line.find(' ', blank + 1);
    if (blank == std::string_view::npos || second == std::string_view::npos)
        return std::nullopt;
    const std::string_view word = line.substr(0, blank);
    const auto *n = std::find_if(names.begin(), names.end(),
                                 [&](const Name &x) { return x.word == word; });
    const std::string_view as = line.substr(second + 1);
    if (n == names.end() || (as != "as-with-map" && as != "as-without-map"))
        return std::nullopt;
    const std::string_view number = line.substr(blank + 1, second - blank - 1);
    int major = 0;
    const auto [end, ec] =
        std::from_chars(number.data(), number.data() + number.size(), major);
    if (ec != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    return Identity{n->family, major, as == "as-with-map"};
}

} // namespace dirwarp::tool::launch
