// SPDX-License-Identifier: ISC
//
// json.hpp - byte strings as JSON strings.

#ifndef DIRWARP_TOOL_COMMON_TEXT_JSON_HPP
#define DIRWARP_TOOL_COMMON_TEXT_JSON_HPP

#include <string>
#include <string_view>

namespace dirwarp::tool {

// Appends bytes to out as a JSON string, quotes included, so that no two
// byte strings give the same string and each can be had back from it:
//   - UTF-8 characters as they are, but for '"' and '\' (escaped);
//   - the controls as escapes, so that the text is safe on a terminal:
//     "\n" and "\t" as \n and \t, the other C0 controls, DEL and the C1
//     controls as \u00XX;
//   - each byte that begins no UTF-8 character as the escape of a lone
//     surrogate, \udc80 to \udcff for 0x80 to 0xff.  UTF-8 holds no
//     surrogate, so such an escape stands for that byte alone; Python's
//     json.loads and then .encode("utf-8", "surrogateescape") give the
//     bytes back.  A reader that takes only characters may refuse it, so
//     names meant for other tools are better refused when not UTF-8
//     (dirwarp::is_utf8).
// For example
//   "/a/\xc3\xa9"  => "/a/\xc3\xa9"   (é as it is)
//   "/a/\xe9"      => "/a/\udce9"
//   "q\"\\\t\x01"  => "q\"\\\t\u0001"
//   "\xc2\x85"     => "\u0085"         (U+0085, a C1 control)
//   "\x85"         => "\udc85"
void json_string(std::string_view bytes, std::string &out);

} // namespace dirwarp::tool

#endif
