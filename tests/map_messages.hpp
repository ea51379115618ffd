// SPDX-License-Identifier: ISC
//
// map_messages.hpp - what dirwarp-map says on a usage error, and about a
// value too long for the environment.

#ifndef DIRWARP_TESTS_MAP_MESSAGES_HPP
#define DIRWARP_TESTS_MAP_MESSAGES_HPP

#include <cstddef>
#include <string>

inline const std::string map_usage =
    "usage: dirwarp-map add [--empty] NEW OLD [NEW OLD]...\n"
    "       dirwarp-map remove OLD...\n"
    "       dirwarp-map list\n"
    "       dirwarp-map explain NAME...\n"
    "       dirwarp-map check [-]\n"
    "       dirwarp-map unmap NAME...\n"
    "       dirwarp-map gdb | lldb\n"
    "       dirwarp-map --help | --version\n";

// The standard error of a usage error: what was wrong, then the usage.
inline std::string usage_error(const std::string &what)
{
    return what + "\n" + map_usage;
}

// The longest value of BUILD_PATH_PREFIX_MAP a program can be started
// with, for 4 KiB pages: "NAME=value" and its NUL in 32 pages.
constexpr size_t longest_value = 32 * 4096 - sizeof "BUILD_PATH_PREFIX_MAP=";

// The warning about a value of size bytes, or nothing when it fits.
inline std::string too_long(size_t size)
{
    if (size <= longest_value)
        return "";
    return "the value is " + std::to_string(size) +
           " bytes, longer than one environment string may be (" +
           std::to_string(longest_value) +
           "): the kernel refuses to start a program with it (E2BIG)\n";
}

#endif
