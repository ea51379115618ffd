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
std::string describe(const dirwarp_error &err, std::string_view value);

} // namespace dirwarp::lib

#endif
