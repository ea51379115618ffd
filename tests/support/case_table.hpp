// SPDX-License-Identifier: ISC
//
// case_table.hpp - the shared tables of cases under tests/cases/, read for
// the tests of the programs and of the library.

#ifndef DIRWARP_TESTS_CASE_TABLE_HPP
#define DIRWARP_TESTS_CASE_TABLE_HPP

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// A name and what each rule makes of it under one map.
struct RewriteCase {
    std::optional<std::string> map; // nothing: the variable is not set
    std::string name;
    std::string strings;
    size_t strings_element = 0;
    std::string paths;
    size_t paths_element = 0;
    int line = 0; // in the file, for messages
};

// A value both tools refuse, and why.
struct RefusedCase {
    std::string map;
    std::string code; // the C code without DIRWARP_
    size_t element = 0;
    size_t byte = 0;
    std::string description;
    int line = 0;
};

std::vector<RewriteCase> rewrite_cases();
std::vector<RefusedCase> refused_cases();

std::ostream &operator<<(std::ostream &os, const RewriteCase &c);
std::ostream &operator<<(std::ostream &os, const RefusedCase &c);

#endif
