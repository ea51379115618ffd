// SPDX-License-Identifier: ISC
//
// from_flags_args.cpp - compiler arguments one a line of standard input,
// as --format=lines of flags writes them.

#include "flags/from_flags_args.hpp"

#include "common/input.hpp"
#include "common/messages.hpp"

#include <string_view>

#include <unistd.h>

namespace dirwarp::tool::flags {

std::vector<std::string> argument_lines()
{
    std::string all;
    char block[65536];
    for (;;) {
        const ssize_t n = read_some(STDIN_FILENO, block, sizeof block);
        if (n < 0)
            fatal("failed to read from stdin");
        if (n == 0)
            break;
        all.append(block, static_cast<size_t>(n));
    }
    std::vector<std::string> lines;
    std::string_view rest = all;
    while (!rest.empty()) {
        const size_t newline = rest.find('\n');
        lines.emplace_back(rest.substr(0, newline));
        rest = newline == std::string_view::npos ? std::string_view()
                                                 : rest.substr(newline + 1);
    }
    return lines;
}

} // namespace dirwarp::tool::flags
