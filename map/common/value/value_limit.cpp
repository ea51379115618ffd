// SPDX-License-Identifier: ISC
//
// value_limit.cpp - Linux refuses to start a program (E2BIG) when one
// string of its environment, "NAME=value" and its NUL, is longer than 32
// pages: 128 KiB with 4 KiB pages.

#include "common/value/value_limit.hpp"

#include <unistd.h>

namespace dirwarp::tool {

size_t longest_value()
{
    const long page = sysconf(_SC_PAGESIZE);
    const size_t string_max = 32 * static_cast<size_t>(page > 0 ? page : 4096);
    return string_max - sizeof "BUILD_PATH_PREFIX_MAP=";
}

std::string too_long(size_t size)
{
    if (size <= longest_value())
        return {};
    return "the value is " + std::to_string(size) +
           " bytes, longer than one environment string may be (" +
           std::to_string(longest_value()) +
           "): the kernel refuses to start a program with it (E2BIG)";
}

} // namespace dirwarp::tool
