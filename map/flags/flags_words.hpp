// SPDX-License-Identifier: ISC
//
// flags_words.hpp - compiler arguments written for the shell, one a line,
// NUL-terminated, as a JSON array, or as one raw value.

#ifndef DIRWARP_TOOL_FLAGS_FLAGS_WORDS_HPP
#define DIRWARP_TOOL_FLAGS_FLAGS_WORDS_HPP

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dirwarp::tool::flags {

// raw is the one word of a value that is taken as it is, such as cargo's
// CARGO_ENCODED_RUSTFLAGS, with a newline after it.
enum class Format { sh, lines, nul, json, raw };

// The format called name, or nothing.
std::optional<Format> format_named(std::string_view name);

// words written in format, or nothing after saying why they cannot be (a
// newline in a line, bytes that are not UTF-8 in JSON, a raw value that
// $(...) would not give back).
std::optional<std::string> written(const std::vector<std::string> &words,
                                   Format format);

} // namespace dirwarp::tool::flags

#endif
