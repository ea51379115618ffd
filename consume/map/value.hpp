// SPDX-License-Identifier: ISC
//
// value.hpp - the map value as text for people: writing a side so that any
// bytes round-trip, showing bytes unambiguously, and saying what is wrong
// with a value that the tools refuse.

#ifndef DIRWARP_MAP_VALUE_HPP
#define DIRWARP_MAP_VALUE_HPP

#include <optional>
#include <string>
#include <string_view>

// side with "%", ":" and "=" written as "%#", "%." and "%+".
std::string encode_side(std::string_view side);

// bytes in double quotes, with the quote, the backslash and every byte a
// terminal would act on (below 0x20, and 0x7f) written as C escapes.
std::string quote(std::string_view bytes);

// What is wrong with the first bad element of value, or nothing when the
// value is valid: its position among the non-empty elements (from 1), its
// text, and the rule it breaks.
std::optional<std::string> what_is_wrong(std::string_view value);

#endif
