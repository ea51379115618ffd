// SPDX-License-Identifier: ISC
//
// file_name.cpp - file names shown so that a report cannot be misread.

#include "common/file_name.hpp"

#include <dirwarp/map.hpp>
#include <dirwarp/map_format.hpp>

namespace dirwarp::tool {

namespace {

// The length of the UTF-8 sequence at the start of s that encodes a
// character other than a C1 control (U+0080 to U+009F), or 0.
size_t printable_sequence(std::string_view s)
{
    const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    // Checks the bound before the byte, so a sequence cut off by the end of s gives 0.
    const auto tail = [&](size_t i) {
        return i < s.size() && (b(i) & 0xc0) == 0x80;
    };
    const unsigned char lead = b(0);
    // Leads 0xc0 and 0xc1 could only encode ASCII in two bytes, so the range starts at 0xc2.
    if (lead >= 0xc2 && lead <= 0xdf && tail(1))
        return lead == 0xc2 && b(1) < 0xa0 ? 0 : 2;
    if (lead >= 0xe0 && lead <= 0xef && tail(1) && tail(2)) {
        // 0xe0 with a second byte under 0xa0 encodes less than U+0800, which fits in two bytes;
        // 0xed from 0xa0 on is U+D800 to U+DFFF.
        const bool overlong = lead == 0xe0 && b(1) < 0xa0;
        const bool surrogate = lead == 0xed && b(1) >= 0xa0;
        return overlong || surrogate ? 0 : 3;
    }
    if (lead >= 0xf0 && lead <= 0xf4 && tail(1) && tail(2) && tail(3)) {
        // The limits here are U+10000, below which three bytes do, and U+10FFFF, the last code
        // point.
        const bool overlong = lead == 0xf0 && b(1) < 0x90;
        const bool beyond = lead == 0xf4 && b(1) >= 0x90;
        return overlong || beyond ? 0 : 4;
    }
    return 0;
}

bool plain(std::string_view name, bool in_chain)
{
    // A name that starts with a quote would read as one already quoted.
    if (name.empty() || name[0] == '"')
        return false;
    for (size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c >= 0x80) {
            const size_t n = printable_sequence(name.substr(i));
            if (n == 0)
                return false;
            i += n;
            continue;
        }
        if (dirwarp::is_control(static_cast<char>(c)) || c == ':' ||
            c == '\\' || (in_chain && c == '!'))
            return false;
        ++i;
    }
    return true;
}

} // namespace

std::string shown_name(std::string_view name)
{
    return plain(name, false) ? std::string(name) : dirwarp::quote(name);
}

std::string shown_chain(const std::vector<std::string> &chain)
{
    std::string out;
    // "!" counts as a separator only between members: the chain {"a!b"} stays a!b, while in {"x",
    // "a!b"} the second name is quoted.
    const bool members = chain.size() > 1;
    for (const std::string &name : chain) {
        if (!out.empty())
            out += '!';
        out += plain(name, members) ? name : dirwarp::quote(name);
    }
    return out;
}

} // namespace dirwarp::tool
