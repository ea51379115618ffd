// SPDX-License-Identifier: ISC
//
// value.cpp - encoding, quoting, and the reasons a value is refused.

#include "value.hpp"

#include "map.hpp"

#include <cstdio>

std::string encode_side(std::string_view side)
{
    std::string out;
    out.reserve(side.size());
    for (const char c : side) {
        switch (c) {
        case '%':
            out += "%#";
            break;
        case ':':
            out += "%.";
            break;
        case '=':
            out += "%+";
            break;
        default:
            out += c;
            break;
        }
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
            if (b < 0x20 || b == 0x7f) {
                char hex[5];
                snprintf(hex, sizeof hex, "\\x%02x", b);
                out += hex;
            } else {
                out += c;
            }
            break;
        }
    }
    return out + "\"";
}

namespace {

// Why element, which the decoder refuses, is refused.
std::string reason(std::string_view element)
{
    const size_t eq = element.find('=');
    if (eq == std::string_view::npos)
        return "no \"=\"";
    if (element.find('=', eq + 1) != std::string_view::npos)
        return "more than one \"=\"";
    for (size_t i = 0; i < element.size(); ++i) {
        if (element[i] != '%')
            continue;
        const bool ends_side = i + 1 == element.size() || i + 1 == eq;
        if (ends_side)
            return "\"%\" at byte " + std::to_string(i + 1) +
                   " ends a side (write %# for a \"%\")";
        const char letter = element[i + 1];
        if (letter != '.' && letter != '+' && letter != '#')
            return quote(element.substr(i, 2)) + " at byte " +
                   std::to_string(i + 1) +
                   R"( is no escape (%. is ":", %+ is "=", %# is "%"))";
        ++i;
    }
    return "refused"; // not reached: the decoder accepts every other element
}

} // namespace

std::optional<std::string> what_is_wrong(std::string_view value)
{
    // The decoder of dirwarp-paths says whether an element is refused, so
    // that this can never disagree with the tools; only the explanation is
    // worked out here.
    if (decode(value))
        return std::nullopt;
    size_t position = 0;
    for (;;) {
        const size_t colon = value.find(':');
        const std::string_view element = value.substr(0, colon);
        if (!element.empty()) {
            ++position;
            if (!decode(element))
                return "element " + std::to_string(position) + " " +
                       quote(element) + ": " + reason(element);
        }
        if (colon == std::string_view::npos)
            return "refused"; // not reached: some element is refused
        value.remove_prefix(colon + 1);
    }
}
