// SPDX-License-Identifier: ISC
//
// report_text.cpp - a finding as one line: the location first, then what
// leaked and what to do; the text form, those lines alone.

#include "scan/report/report_text.hpp"

#include "scan/report/formats.hpp"
#include "scan/report/line_reporter.hpp"

#include "common/text/file_name.hpp"

#include <dirwarp/map.hpp>

namespace dirwarp::tool::report {

using search::Finding;
using search::hint;
using search::kind_name;
using search::ScanError;

namespace {

void location(const Finding &f, std::string &out)
{
    out += shown_chain(f.path);
    if (f.line) {
        out += ':' + std::to_string(*f.line) + ':' + std::to_string(*f.column);
        return;
    }
    out += ':';
    if (!f.section.empty())
        out += shown_name(f.section);
    out += '@' + std::to_string(f.offset);
}

} // namespace

void text_finding(const Finding &f, std::string &out)
{
    location(f, out);
    if (f.element != 0)
        out += ": element " + std::to_string(f.element);
    else
        out += ": prefix";
    out += ' ' + dirwarp::quote(f.prefix) + ": ";
    out += kind_name(f.kind);
    out += ' ';
    out += dirwarp::quote(f.text);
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
