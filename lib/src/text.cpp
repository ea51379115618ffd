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
    escape_side(side, [&](std::string_view piece) { out += piece; });
    return out;
}

namespace {

// Three octal digits, never more: a hex escape would run on into a
// following hex digit ("\x01a" is one byte).
void put_octal(std::string &out, unsigned char b)
{
    char octal[5];
    snprintf(octal, sizeof octal, "\\%03o", b);
    out += octal;
}

// A control character: its short escape, or each of its bytes in octal.
void put_control(std::string &out, std::string_view piece)
{
    switch (piece[0]) {
    case '\n':
        out += "\\n";
        return;
    case '\t':
        out += "\\t";
        return;
    case '\r':
        out += "\\r";
        return;
    default:
        for (const char c : piece)
            put_octal(out, static_cast<unsigned char>(c));
        return;
    }
}

} // namespace

std::string quote(std::string_view bytes)
{
    std::string out = "\"";
    while (!bytes.empty()) {
        const text_piece p = first_piece(bytes);
        const std::string_view piece = bytes.substr(0, p.length);
        bytes.remove_prefix(p.length);
        const auto b = static_cast<unsigned char>(piece[0]);
        if (p.kind == glyph::control)
            put_control(out, piece);
        // A stray byte from 0x80 to 0x9f is a C1 control to an 8-bit
        // terminal (0x9b is CSI); the others are left as they are.
        else if (p.kind == glyph::stray && b <= 0x9f)
            put_octal(out, b);
        else if (b == '"' || b == '\\')
            out.append("\\").push_back(piece[0]);
        else
            out += piece;
    }
    return out + "\"";
}

namespace {

// Whether code is one that refuses a value, and so names an element.
bool refusal(int code)
{
    return code >= DIRWARP_ENOEQ && code <= DIRWARP_ENUL;
}

// Whether [offset, offset + length) of value is a whole non-empty element
// and the element-th one, counting non-empty elements from 1.
bool is_element(std::string_view value, size_t element, size_t offset,
                size_t length)
{
    if (length == 0 || offset > value.size() || length > value.size() - offset)
        return false;
    const size_t end = offset + length;
    if ((offset > 0 && value[offset - 1] != ':') ||
        (end < value.size() && value[end] != ':') ||
        value.substr(offset, length).find(':') != std::string_view::npos)
        return false;
    size_t before = 0;
    for (size_t i = 0; i < offset; ++i)
        if (value[i] != ':' && (i == 0 || value[i - 1] == ':'))
            ++before;
    return before + 1 == element;
}

// Whether the byte at fault in element is one the code speaks of.
bool is_fault(int code, std::string_view element, size_t byte)
{
    if (code == DIRWARP_ENOEQ)
        return byte == 0 && element.find('=') == std::string_view::npos;
    if (byte == 0 || byte > element.size())
        return false;
    const char at = element[byte - 1];
    switch (code) {
    case DIRWARP_EMANYEQ:
        return at == '=' && element.find('=') < byte - 1;
    case DIRWARP_EESCAPE:
        return at == '%' && byte < element.size();
    case DIRWARP_EENDESCAPE:
        return at == '%' && (byte == element.size() || element[byte] == '=');
    default: // DIRWARP_ENUL
        return at == '\0';
    }
}

} // namespace

bool fits(const dirwarp_error &err, std::string_view value)
{
    if (err.code < DIRWARP_OK || err.code > DIRWARP_EINVAL)
        return false;
    if (!refusal(err.code))
        return err.element == 0 && err.offset == 0 && err.length == 0 &&
               err.byte == 0;
    return is_element(value, err.element, err.offset, err.length) &&
           is_fault(err.code, value.substr(err.offset, err.length), err.byte);
}

std::string describe(const dirwarp_error &err, std::string_view value)
{
    if (err.element == 0)
        return code_text(err.code);
    const std::string_view element = value.substr(err.offset, err.length);
    std::string text =
        "element " + std::to_string(err.element) + " " + quote(element) + ": ";
    const std::string at = " at byte " + std::to_string(err.byte);
    switch (err.code) {
    case DIRWARP_EENDESCAPE:
        return text + "\"%\"" + at + " ends a side (write %# for a \"%\")";
    case DIRWARP_EESCAPE:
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
