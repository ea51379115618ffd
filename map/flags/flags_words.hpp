// SPDX-License-Identifier: ISC
//
// flags_words.hpp - compiler arguments written for the shell, one a line,
// NUL-terminated or as a JSON array.

#ifndef DIRWARP_TOOL_FLAGS_FLAGS_WORDS_HPP
#define DIRWARP_TOOL_FLAGS_FLAGS_WORDS_HPP

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dirwarp::tool::flags {

enum class Format { sh, lines, nul, json };

// The format called name, or nothing.
std::optional<Format> format_named(std::string_view name);

// words written in format, or nothing after saying why they cannot be (a
// newline in a line, bytes that are not UTF-8 in JSON).
std::optional<std::string> written(const std::vector<std::string> &words,
                                   Format format);

} // namespace dirwarp::tool::flags

#endif
