// SPDX-License-Identifier: ISC
//
// map_format.hpp - the format of a map value, for everything that reads or
// writes one: where the value comes from, how it splits into elements, the
// escapes of its sides, the key a source prefix matches by, and how its
// bytes are shown as text.
//
// A value is a list of elements separated by ":", each a replacement
// prefix, "=", and a source prefix; empty elements count for nothing.
// Inside a side "%." stands for ":", "%+" for "=" and "%#" for "%"; a "%"
// before any other byte, or at the end of a side, is an error, and so is a
// raw ":" or "=" (the first "=" of an element ends its replacement).

#ifndef DIRWARP_MAP_FORMAT_HPP
#define DIRWARP_MAP_FORMAT_HPP

#include <cstddef>
#include <cstdlib>
#include <string_view>

namespace dirwarp {

// The environment variable a map is read from.
inline constexpr const char *map_variable = "BUILD_PATH_PREFIX_MAP";

// The value of the variable, NUL-terminated, or nullptr when it is unset.
// A set but empty variable is an empty map.
inline const char *environ_value()
{
    return getenv(map_variable);
}

// Calls use with each non-empty element of value, left to right, as a view
// into value, until use returns false.  Returns whether it never did.
template <typename Use> bool for_each_element(std::string_view value, Use &&use)
{
    for (;;) {
        const size_t colon = value.find(':');
        if (const std::string_view element = value.substr(0, colon);
            !element.empty() && !use(element))
            return false;
        if (colon == std::string_view::npos)
            return true;
        value.remove_prefix(colon + 1);
    }
}

// The byte that "%" and letter stand for, or -1 when they are no escape.
constexpr int unescaped(char letter)
{
    switch (letter) {
    case '.':
        return ':';
    case '+':
        return '=';
    case '#':
        return '%';
    default:
        return -1;
    }
}

// The escape that byte is written as in a side, or nullptr for a byte
// written as it is.
constexpr const char *escaped(char byte)
{
    switch (byte) {
    case ':':
        return "%.";
    case '=':
        return "%+";
    case '%':
        return "%#";
    default:
        return nullptr;
    }
}

// Decodes the escapes of side, handing each byte it stands for to put, in
// order.  Returns the offset of the first "%" that begins no escape (the
// bytes before it handed out), or npos when all of side is decoded.  A raw
// ":" or "=" is for the caller to refuse.
template <typename Put> size_t unescape_side(std::string_view side, Put &&put)
{
    for (size_t i = 0; i < side.size(); ++i) {
        if (side[i] != '%') {
            put(side[i]);
            continue;
        }
        const int byte = i + 1 < side.size() ? unescaped(side[i + 1]) : -1;
        if (byte < 0)
            return i;
        put(static_cast<char>(byte));
        ++i;
    }
    return std::string_view::npos;
}

// Encodes side so that unescape_side gives it back, handing the text to put
// in pieces.
template <typename Put> void escape_side(std::string_view side, Put &&put)
{
    for (const char &c : side) {
        const char *escape = escaped(c);
        put(escape != nullptr ? std::string_view(escape, 2)
                              : std::string_view(&c, 1));
    }
}

// The part of a source prefix that takes part in matching: its trailing
// slashes do not, so "/a/" and "/a//" match as "/a" does, and "/" as "".
constexpr std::string_view prefix_key(std::string_view source)
{
    while (!source.empty() && source.back() == '/')
        source.remove_suffix(1);
    return source;
}

// Whether byte is a control character (C0 or DEL), which text shown to
// people carries as an escape rather than as it is.
constexpr bool is_control(char byte)
{
    const auto b = static_cast<unsigned char>(byte);
    return b < 0x20 || b == 0x7f;
}

// The length of the UTF-8 sequence that begins bytes (1 for an ASCII
// byte), or 0 when none does: no overlong form, no surrogate, nothing past
// U+10FFFF.
constexpr size_t utf8_length(std::string_view bytes)
{
    if (bytes.empty())
        return 0;
    const auto at = [&](size_t i) {
        return static_cast<unsigned char>(bytes[i]);
    };
    const unsigned char lead = at(0);
    if (lead < 0x80)
        return 1;
    size_t len = 0;
    unsigned char low = 0x80; // the range of the second byte
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        len = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        len = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        len = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    if (bytes.size() < len || at(1) < low || at(1) > high)
        return 0;
    for (size_t i = 2; i < len; ++i)
        if (at(i) < 0x80 || at(i) > 0xbf)
            return 0;
    return len;
}

// Whether all of bytes is UTF-8: "" and "/a/\xc3\xa9" are, "/a/\xe9" and
// "\xc3" are not.
constexpr bool is_utf8(std::string_view bytes)
{
    while (!bytes.empty()) {
        const size_t n = utf8_length(bytes);
        if (n == 0)
            return false;
        bytes.remove_prefix(n);
    }
    return true;
}

// What text shown to people makes of the bytes that begin a name: the one
// rule of the library's quotes, the names scan and rewrite show, and JSON.
enum class glyph {
    printable, // a UTF-8 character, shown as it is
    control,   // a C0 control or DEL, or a C1 control written as UTF-8
               // (U+0080 to U+009F): a terminal acts on it, so it is escaped
    stray,     // a byte that begins no UTF-8 character; 0x80 to 0x9f of
               // these are C1 controls to a terminal that reads bytes
};

struct text_piece {
    glyph kind;
    size_t length; // 1 to 4 bytes, 0 only for no bytes at all
};

// The piece that begins bytes:
//   "a/b"        => {printable, 1}    "\xc3\xa9" => {printable, 2}
//   "\n"         => {control, 1}      "\xc2\x9b" => {control, 2}
//   "\xe9/"      => {stray, 1}        "\xc3"     => {stray, 1}
//   ""           => {printable, 0}
constexpr text_piece first_piece(std::string_view bytes)
{
    if (bytes.empty())
        return {glyph::printable, 0};
    const size_t n = utf8_length(bytes);
    if (n == 0)
        return {glyph::stray, 1};
    const bool c1 = n == 2 && static_cast<unsigned char>(bytes[0]) == 0xc2 &&
                    static_cast<unsigned char>(bytes[1]) <= 0x9f;
    if (c1 || is_control(bytes[0]))
        return {glyph::control, n};
    return {glyph::printable, n};
}

// The character a control piece stands for: "\x01" => 0x01, "\x7f" =>
// 0x7f, "\xc2\x85" => 0x85.
constexpr unsigned control_code(std::string_view piece)
{
    return static_cast<unsigned char>(piece.back());
}

} // namespace dirwarp

#endif
