// SPDX-License-Identifier: ISC
//
// json.hpp - byte strings as JSON strings.

#ifndef DIRWARP_TOOL_JSON_HPP
#define DIRWARP_TOOL_JSON_HPP

#include <optional>
#include <string>
#include <string_view>

namespace dirwarp::tool {

// bytes as a JSON string, quotes included, or nothing when they are not
// UTF-8: a JSON string holds characters, and any stand-in would be a
// different name.
std::optional<std::string> json_string(std::string_view bytes);

// bytes as a JSON string appended to out, for reports, which must show
// every name even when it is not text: each byte that is not part of UTF-8
// stands as the character of the same number (U+0080 to U+00FF).
void json_string(std::string_view bytes, std::string &out);

} // namespace dirwarp::tool

#endif
