// SPDX-License-Identifier: ISC
//
// map_tool.hpp - what the tests of dirwarp-map share: the table of runs,
// its usage message, its warning about a value too long for the
// environment, and the lines of an output.

#ifndef DIRWARP_TESTS_MAP_TOOL_HPP
#define DIRWARP_TESTS_MAP_TOOL_HPP

#include "cases.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

// A table of runs of dirwarp-map, compared byte for byte.
class MapTool : public testing::TestWithParam<Case> {};

// The first lines of --help: the usage of every verb.
inline const std::string map_usage =
    "usage: dirwarp-map add [--empty] NEW OLD [NEW OLD]...\n"
    "       dirwarp-map remove OLD...\n"
    "       dirwarp-map list\n";

// The standard error of a usage error: what was wrong, then where the
// usage is.
inline std::string usage_error(const std::string &what)
{
    return "dirwarp-map: " + what +
           "\nTry 'dirwarp-map --help' for more information.\n";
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

// text split at its newlines, the last line ended by one too.
inline std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> all;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos;
         start = nl + 1)
        all.push_back(text.substr(start, nl - start));
    return all;
}

#endif
