// SPDX-License-Identifier: ISC
//
// cases.hpp - rows of end-to-end tables: a run of a tool and its outcome.

#ifndef DIRWARP_TESTS_CASES_HPP
#define DIRWARP_TESTS_CASES_HPP

#include "run.hpp"

#include <cctype>
#include <string>

struct Case {
    const char *what;
    Call how;
    Outcome expected;
};

// The test name of a row: "full disk, stdin mode" becomes
// "FullDiskStdinMode".
template <typename Info> std::string case_name(const Info &info)
{
    std::string name;
    bool upper = true;
    for (const char *p = info.param.what; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (std::isalnum(c) == 0) {
            upper = true;
            continue;
        }
        name += static_cast<char>(upper ? std::toupper(c) : c);
        upper = false;
    }
    return name;
}

// The test name of a row, its letters and digits as they stand: "an ELF
// in a .deb" becomes "anELFina.deb" less the dot, "anELFinadeb".
template <typename Info> std::string letters_name(const Info &info)
{
    std::string name;
    for (const char *p = info.param.what; *p != '\0'; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)) != 0)
            name += *p;
    return name;
}

#endif
