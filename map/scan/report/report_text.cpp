// SPDX-License-Identifier: ISC
//
// report_text.cpp - a finding as one line: the location first, then what
// leaked and what to do; the text form, those lines alone.

#include "scan/report/report_text.hpp"

#include "scan/report/formats.hpp"
#include "scan/report/line_reporter.hpp"

#include "common/text/file_name.hpp"

#include <dirwarp/map.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

namespace dirwarp::tool::report {

using search::Finding;
using search::hint;
using search::kind_name;
using search::ScanError;

namespace {

// A finding's line costs no allocation of its own where it can: the
// numbers written in place, the names quoted in place when no byte of
// them needs an escape, the file's shown chain kept from its last finding.

void number(uint64_t n, std::string &out)
{
    std::array<char, 24> digits{};
    char *const end = std::to_chars(digits.begin(), digits.end(), n).ptr;
    out.append(digits.begin(), end);
}

// As dirwarp::quote writes bytes: printable ASCII other than a quote and
// a backslash stands as it is.
void quoted(std::string_view bytes, std::string &out)
{
    const bool plain = std::all_of(bytes.begin(), bytes.end(), [](char c) {
        return c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
    });
    if (!plain) {
        out += dirwarp::quote(bytes);
        return;
    }
    out += '"';
    out += bytes;
    out += '"';
}

void chain(const search::Chain &path, std::string &out)
{
    thread_local search::Chain last;
    thread_local std::string shown;
    if (path != last || shown.empty()) {
        last = path;
        shown = shown_chain(path);
    }
    out += shown;
}

void location(const Finding &f, std::string &out)
{
    chain(f.path, out);
    out += ':';
    if (f.line) {
        number(*f.line, out);
        out += ':';
        number(f.column.value_or(0), out);
        return;
    }
    if (!f.section.empty())
        out += shown_name(f.section);
    out += '@';
    number(f.offset, out);
}

} // namespace

void text_finding(const Finding &f, std::string &out)
{
    location(f, out);
    if (f.element != 0) {
        out += ": element ";
        number(f.element, out);
    } else {
        out += ": prefix";
    }
    out += ' ';
    quoted(f.prefix, out);
    out += ": ";
    out += kind_name(f.kind);
    out += ' ';
    quoted(f.text, out);
    if (!f.cu.empty() || !f.attribute.empty()) {
        out += " (";
        if (!f.cu.empty())
            out += "cu " + dirwarp::quote(f.cu) +
                   (f.comp_dir.empty() ? ""
                                       : " in " + dirwarp::quote(f.comp_dir)) +
                   (f.attribute.empty() ? "" : ", ");
        out += f.attribute;
        out += ')';
    }
    out += ": ";
    out += hint(f);
    out += '\n';
}

void text_error(const ScanError &e, std::string &out)
{
    out += shown_chain(e.path) + ": " + e.message + "\n";
}

// An error is on standard error alone.
std::unique_ptr<Reporter> text_reporter()
{
    return std::make_unique<LineReporter>(
        text_finding, [](const ScanError & /*e*/, std::string & /*out*/) {});
}

} // namespace dirwarp::tool::report
