// SPDX-License-Identifier: ISC
//
// text.cpp - the map's bytes as text: encoding a side, quoting bytes for
// people, and the messages of the error codes.

#include "text.hpp"

#include <dirwarp/map_format.hpp>

#include <cstdio>

namespace dirwarp::lib {

const char *code_text(int code)
{
    switch (code) {
    case DIRWARP_OK:
        return "success";
    case DIRWARP_ENOEQ:
        return "no \"=\"";
    case DIRWARP_EMANYEQ:
        return "more than one \"=\"";
    case DIRWARP_EESCAPE:
        return R"("%" not followed by ".", "+" or "#")";
    case DIRWARP_EENDESCAPE:
        return "\"%\" ends a side";
    case DIRWARP_ENUL:
        return "a NUL byte, which no environment string can hold";
    case DIRWARP_ENOMEM:
        return "out of memory";
    case DIRWARP_ERANGE:
        return "the result does not fit the buffer";
    case DIRWARP_EINVAL:
        return "invalid argument";
    default:
        return "unknown error";
    }
}

std::string encode_side(std::string_view side)
{
    std::string out;
    out.reserve(side.size());
    for (const char c : side) {
        if (const char *escape = escaped(c))
            out += escape;
        else
            out += c;
    }
    return out;
}

std::string quote(std::string_view bytes)
{
    std::string out = "\"";
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (is_control(c)) {
                // Three octal digits, never more: a hex escape would run
                // on into a following hex digit ("\x01a" is one byte).
                char octal[5];
                snprintf(octal, sizeof octal, "\\%03o", b);
                out += octal;
            } else {
                out += c;
            }
            break;
        }
    }
    return out + "\"";
}

std::string describe(const dirwarp_error &err, std::string_view value)
{
    if (err.element == 0 || err.offset > value.size() || err.byte > err.length)
        return code_text(err.code);
    const std::string_view element = value.substr(err.offset, err.length);
    std::string text =
        "element " + std::to_string(err.element) + " " + quote(element) + ": ";
    const std::string at = " at byte " + std::to_string(err.byte);
    switch (err.code) {
    case DIRWARP_EENDESCAPE:
        return text + "\"%\"" + at + " ends a side (write %# for a \"%\")";
    case DIRWARP_EESCAPE:
        if (err.byte == 0)
            break;
        return text + quote(element.substr(err.byte - 1, 2)) + at +
               R"( is no escape (%. is ":", %+ is "=", %# is "%"))";
    case DIRWARP_ENUL:
        return text + "a NUL byte" + at +
               ", which no environment string can hold";
    default:
        break;
    }
    return text + code_text(err.code);
}

} // namespace dirwarp::lib
