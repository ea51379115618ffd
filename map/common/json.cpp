// SPDX-License-Identifier: ISC
//
// json.cpp - byte strings as JSON strings: the characters that JSON
// requires escaped, and the other controls too so that the text is safe
// on a terminal; everything else as it is.

#include "common/json.hpp"

#include <dirwarp/map_format.hpp>

#include <cstdio>

namespace dirwarp::tool {

namespace {

// U+0080 to U+009F, which a terminal takes as controls.
bool c1_control(std::string_view sequence)
{
    return sequence.size() == 2 &&
           static_cast<unsigned char>(sequence[0]) == 0xc2 &&
           static_cast<unsigned char>(sequence[1]) <= 0x9f;
}

std::string escaped(unsigned code)
{
    char text[8];
    snprintf(text, sizeof text, "\\u%04x", code);
    return text;
}

// Appends bytes as the inside of a JSON string; a byte that is not part of
// UTF-8 is left to not_utf8, which says whether to go on.
template <typename NotUtf8>
bool append_escaped(std::string_view bytes, std::string &out, NotUtf8 not_utf8)
{
    while (!bytes.empty()) {
        const size_t n = dirwarp::utf8_length(bytes);
        const auto c = static_cast<unsigned char>(bytes[0]);
        if (n == 0) {
            if (!not_utf8(c))
                return false;
            bytes.remove_prefix(1);
            continue;
        }
        const std::string_view sequence = bytes.substr(0, n);
        if (c == '"' || c == '\\')
            out.append("\\").push_back(static_cast<char>(c));
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (dirwarp::is_control(bytes[0]))
            out += escaped(c);
        else if (c1_control(sequence))
            out += escaped(static_cast<unsigned char>(sequence[1]));
        else
            out += sequence;
        bytes.remove_prefix(n);
    }
    return true;
}

} // namespace

std::optional<std::string> json_string(std::string_view bytes)
{
    std::string out = "\"";
    if (!append_escaped(bytes, out, [](unsigned char) { return false; }))
        return std::nullopt;
    return out + "\"";
}

void json_string(std::string_view bytes, std::string &out)
{
    out += '"';
    append_escaped(bytes, out, [&](unsigned char c) {
        out += escaped(c);
        return true;
    });
    out += '"';
}

} // namespace dirwarp::tool
