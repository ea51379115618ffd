// SPDX-License-Identifier: ISC
//
// json.cpp - byte strings as JSON strings.

#include "common/text/json.hpp"

#include <dirwarp/map_format.hpp>

#include <cstdio>

namespace dirwarp::tool {

namespace {

// code as \uXXXX, in lower case as every escape here.
void put_escape(unsigned code, std::string &out)
{
    char text[8];
    snprintf(text, sizeof text, "\\u%04x", code);
    out += text;
}

// A control character: a newline and a tab as \n and \t, the others as
// \u00XX.
void put_control(std::string_view piece, std::string &out)
{
    if (piece[0] == '\n')
        out += "\\n";
    else if (piece[0] == '\t')
        out += "\\t";
    else
        put_escape(dirwarp::control_code(piece), out);
}

// The lone surrogate a stray byte stands as: 0xe9 => U+DCE9.
constexpr unsigned stray_surrogate = 0xdc00;

} // namespace

void json_string(std::string_view bytes, std::string &out)
{
    out += '"';
    while (!bytes.empty()) {
        const dirwarp::text_piece p = dirwarp::first_piece(bytes);
        const std::string_view piece = bytes.substr(0, p.length);
        bytes.remove_prefix(p.length);
        if (p.kind == dirwarp::glyph::control)
            put_control(piece, out);
        else if (p.kind == dirwarp::glyph::stray)
            put_escape(stray_surrogate + static_cast<unsigned char>(piece[0]),
                       out);
        else if (piece[0] == '"' || piece[0] == '\\')
            out.append("\\").push_back(piece[0]);
        else
            out += piece;
    }
    out += '"';
}

} // namespace dirwarp::tool
