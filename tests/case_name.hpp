// case_name.hpp - test names made from the "what" of a table row.

#ifndef DIRWARP_TESTS_CASE_NAME_HPP
#define DIRWARP_TESTS_CASE_NAME_HPP

#include <cctype>
#include <string>

// "full disk, stdin mode" becomes "FullDiskStdinMode".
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

#endif
