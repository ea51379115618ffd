// SPDX-License-Identifier: ISC
//
// map_usage.hpp - what dirwarp-map prints for a usage error.

#ifndef DIRWARP_TESTS_MAP_USAGE_HPP
#define DIRWARP_TESTS_MAP_USAGE_HPP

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

#endif
