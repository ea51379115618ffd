// SPDX-License-Identifier: ISC
//
// path_model.hpp - a plain reading of where scan and rewrite let a source
// prefix begin and end, for tests that hold the search to it.

#ifndef DIRWARP_TESTS_PATH_MODEL_HPP
#define DIRWARP_TESTS_PATH_MODEL_HPP

#include <cctype>
#include <string>
#include <vector>

// Whether c can continue a file name: a key that c follows does not end.
inline bool model_name_byte(unsigned char c)
{
    return std::isalnum(c) != 0 || c == '.' || c == '_' || c == '-' ||
           c == '+' || c == '~' || c > 0x7f;
}

// Whether an absolute and a relative key may begin at a position.
struct PathStart {
    bool absolute;
    bool relative;
};

// For each position of text and its end, where a path may begin, read
// forward from the input's start: a name byte or "/" goes on with a path,
// any other byte ends it; an absolute key may also begin after slashes or
// after an option ("-" and letters, digits, "_" or "-") that follows an
// end.
inline std::vector<PathStart> path_starts(const std::string &text)
{
    std::vector<PathStart> starts;
    bool open = true;     // no path goes on here
    bool slashes = false; // slashes alone since an open position or option
    bool option = false;  // "-" at an open position, then option bytes
    for (const char c : text) {
        starts.push_back({open || slashes || option, open});
        const auto u = static_cast<unsigned char>(c);
        const bool in_option =
            (c == '-' && open) ||
            (option && (std::isalnum(u) != 0 || c == '_' || c == '-'));
        const bool slash = c == '/' && (open || slashes || option);
        open = c != '/' && !model_name_byte(u);
        slashes = slash;
        option = in_option;
    }
    starts.push_back({open || slashes || option, open});
    return starts;
}

#endif
