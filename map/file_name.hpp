// SPDX-License-Identifier: ISC
//
// file_name.hpp - a file name as scan and rewrite show it.

#ifndef DIRWARP_MAP_FILE_NAME_HPP
#define DIRWARP_MAP_FILE_NAME_HPP

#include <string>
#include <string_view>

// name as it is when that cannot be misread: no ":" (which ends the name
// in a report), no byte a terminal acts on, no backslash and no leading
// double quote.  Any other name in double quotes with those bytes escaped,
// as dirwarp::quote writes it; a name shown beginning with a double quote
// is therefore always quoted.
std::string shown_name(std::string_view name);

#endif
