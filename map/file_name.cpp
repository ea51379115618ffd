// SPDX-License-Identifier: ISC
//
// file_name.cpp - file names shown so that a report cannot be misread.

#include "file_name.hpp"

#include <dirwarp/map.hpp>
#include <dirwarp/map_format.hpp>

#include <algorithm>

std::string shown_name(std::string_view name)
{
    const bool plain =
        !name.empty() && name[0] != '"' &&
        std::all_of(name.begin(), name.end(), [](char ch) {
            return !dirwarp::is_control(ch) && ch != ':' && ch != '\\';
        });
    return plain ? std::string(name) : dirwarp::quote(name);
}
