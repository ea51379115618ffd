// SPDX-License-Identifier: ISC
//
// text.hpp - the map's bytes as text for people and for values.

#ifndef DIRWARP_LIB_TEXT_HPP
#define DIRWARP_LIB_TEXT_HPP

#include <dirwarp.h>

#include <string>
#include <string_view>

namespace dirwarp::lib {

const char *code_text(int code);
std::string encode_side(std::string_view side);
std::string quote(std::string_view bytes);
// Whether err is a record that value can give: a refusal names a whole
// element of it by number, offset and length, and the byte the code speaks
// of; any other code names nothing.
bool fits(const dirwarp_error &err, std::string_view value);
// What err says about value, for people; err fits value.
std::string describe(const dirwarp_error &err, std::string_view value);

} // namespace dirwarp::lib

#endif
