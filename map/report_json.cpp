// SPDX-License-Identifier: ISC
//
// report_json.cpp - findings, errors and the summary as JSON Lines: one
// object a line, its "type" first, so that a reader can take each line as
// it comes.

#include "report.hpp"

#include <cstdio>

namespace {

// The length of the UTF-8 sequence at the start of s, or 0 if it is none.
size_t sequence(std::string_view s)
{
    const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    // The bound is tested first, so a sequence cut off by the end of s counts as none. The checks
    // on b(1) below rely on tail(1) having passed.
    const auto tail = [&](size_t i) {
        return i < s.size() && (b(i) & 0xc0) == 0x80;
    };
    // Needs a non-empty s.
    const unsigned char lead = b(0);
    // Leads 0xc0 and 0xc1 are left out, as they could only encode ASCII in an overlong form.
    if (lead >= 0xc2 && lead <= 0xdf && tail(1))
        return 2;
    // After 0xe0, a second byte below 0xa0 would be overlong; after 0xed, one from 0xa0 up would
    // encode a surrogate (U+D800 to U+DFFF).
    if (lead >= 0xe0 && lead <= 0xef && tail(1) && tail(2) &&
        !(lead == 0xe0 && b(1) < 0xa0) && !(lead == 0xed && b(1) >= 0xa0))
        return 3;
    // After 0xf0, a second byte below 0x90 would be overlong; after 0xf4, one from 0x90 up would
    // pass U+10FFFF.
    if (lead >= 0xf0 && lead <= 0xf4 && tail(1) && tail(2) && tail(3) &&
        !(lead == 0xf0 && b(1) < 0x90) && !(lead == 0xf4 && b(1) >= 0x90))
        return 4;
    return 0;
}

void code_point(unsigned c, std::string &out)
{
    // Callers pass at most 0xff, so the text is six characters and a NUL, which fits.
    char escape[8];
    snprintf(escape, sizeof escape, "\\u%04x", c);
    out += escape;
}

void number_or_null(const std::optional<uint64_t> &n, std::string &out)
{
    out += n ? std::to_string(*n) : "null";
}

void string_or_null(std::string_view s, std::string &out)
{
    if (s.empty())
        out += "null";
    else
        json_string(s, out);
}

void path(const Chain &chain, std::string &out)
{
    out += '[';
    for (size_t i = 0; i < chain.size(); ++i) {
        if (i > 0)
            out += ',';
        json_string(chain[i], out);
    }
    out += ']';
}

} // namespace

void json_string(std::string_view bytes, std::string &out)
{
    out += '"';
    for (size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x80) {
            const size_t n = sequence(bytes.substr(i));
            const auto next =
                static_cast<unsigned char>(n > 1 ? bytes[i + 1] : 0);
            if (n == 0)
                code_point(c, out);
            else if (c == 0xc2 && next < 0xa0)
                code_point(next, out); // a C1 control
            else
                out.append(bytes.substr(i, n));
            i += n == 0 ? 1 : n;
            continue;
        }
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
            // DEL (0x7f) is escaped along with the C0 controls that have no short form above.
            if (c < 0x20 || c == 0x7f)
                code_point(c, out);
            else
                out += static_cast<char>(c);
        }
        ++i;
    }
    out += '"';
}

void json_finding(const Finding &f, std::string &out)
{
    out += R"({"type":"finding","path":)";
    path(f.path, out);
    out += R"(,"line":)";
    number_or_null(f.line, out);
    out += R"(,"column":)";
    number_or_null(f.column, out);
    out += R"(,"offset":)" + std::to_string(f.offset);
    out += R"(,"section":)";
    string_or_null(f.section, out);
    out += R"(,"kind":")";
    out += kind_name(f.kind);
    out += R"(","element":)";
    // Elements count from 1, so 0 stands for no element and becomes null.
    out += f.element != 0 ? std::to_string(f.element) : "null";
    out += R"(,"prefix":)";
    json_string(f.prefix, out);
    out += R"(,"replacement":)";
    // No replacement gives null, while an empty one gives "", so a reader can tell them apart.
    if (f.replacement)
        json_string(*f.replacement, out);
    else
        out += "null";
    out += R"(,"text":)";
    json_string(f.text, out);
    out += R"(,"hint":)";
    json_string(hint(f.kind, f.prefix, f.replacement), out);
    // Unlike section, which becomes null when empty, cu and attribute are left out altogether.
    if (!f.cu.empty()) {
        out += R"(,"cu":)";
        json_string(f.cu, out);
    }
    if (!f.attribute.empty()) {
        out += R"(,"attribute":)";
        json_string(f.attribute, out);
    }
    out += "}\n";
}

void json_error(const ScanError &e, std::string &out)
{
    out += R"({"type":"error","path":)";
    path(e.path, out);
    out += R"(,"message":)";
    json_string(e.message, out);
    out += "}\n";
}

void json_summary(const Totals &t, std::string &out)
{
    out += R"({"type":"summary","files":)" + std::to_string(t.files) +
           R"(,"members":)" + std::to_string(t.members) + R"(,"findings":)" +
           std::to_string(t.findings) + R"(,"errors":)" +
           std::to_string(t.errors) + "}\n";
}
