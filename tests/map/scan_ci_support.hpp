// SPDX-License-Identifier: ISC
//
// scan_ci_support.hpp - what the tests of scan in CI share: a shell with
// the test's PATH, and Python to read what scan wrote.

#ifndef DIRWARP_TESTS_MAP_SCAN_CI_SUPPORT_HPP
#define DIRWARP_TESTS_MAP_SCAN_CI_SUPPORT_HPP

#include "run.hpp"

#include <cstdlib>
#include <string>
#include <vector>

inline std::string test_path()
{
    const char *path = getenv("PATH");
    return std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin");
}

// script run by sh in dir, with the test's PATH and more NAME=VALUE
// strings.
inline Outcome sh_in(const std::string &dir, const std::string &script,
                     std::vector<std::string> env = {})
{
    env.push_back(test_path());
    const char *home = getenv("HOME");
    env.push_back(std::string("HOME=") + (home != nullptr ? home : dir));
    return run("/bin/sh", {.args = {"-c", script}, .env = env, .cwd = dir});
}

// script run by Python with input on its standard input and args after.
inline Outcome python_with(const std::string &script, const std::string &input,
                           std::vector<std::string> args = {})
{
    args.insert(args.begin(), {"python3", "-c", script});
    return run("/usr/bin/env",
               {.args = args, .input = input, .env = {test_path()}});
}

// Whether sh finds each program.
inline bool have(const std::vector<std::string> &programs)
{
    for (const std::string &p : programs)
        if (sh_in(".", "command -v " + p + " >/dev/null").status != 0)
            return false;
    return true;
}

#endif
