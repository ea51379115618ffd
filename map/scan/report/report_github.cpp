// SPDX-License-Identifier: ISC
//
// report_github.cpp - findings and errors as GitHub workflow commands,
// which a workflow run shows as annotations on the files.

#include "scan/report/formats.hpp"
#include "scan/report/line_reporter.hpp"
#include "scan/report/report_text.hpp"

#include "common/file_name.hpp"

#include <dirwarp/map.hpp>

namespace dirwarp::tool::report {

using search::Chain;
using search::Finding;
using search::kind_name;
using search::ScanError;

namespace {

// A value of the command: "%", CR and LF escaped, and in a property "," and
// ":" too, which would end it.  Other controls are shown as quote shows
// them, so that nothing reaches a log raw.
void escaped(std::string_view text, bool property, std::string &out)
{
    for (const char c : text) {
        switch (c) {
        case '%':
            out += "%25";
            break;
        case '\r':
            out += "%0D";
            break;
        case '\n':
            out += "%0A";
            break;
        case ',':
            out += property ? "%2C" : ",";
            break;
        case ':':
            out += property ? "%3A" : ":";
            break;
        default:
            out += c;
        }
    }
}

void command(const Chain &path, const std::string &where,
             std::string_view title, const std::string &message,
             std::string &out)
{
    out += "::error file=";
    // The file as given: what the workflow's checkout names.
    escaped(path.front(), true, out);
    out += where;
    out += ",title=";
    escaped(title, true, out);
    out += "::";
    escaped(message, false, out);
    out += '\n';
}

void github_finding(const Finding &f, std::string &out)
{
    std::string where;
    if (f.line && f.path.size() == 1)
        where = ",line=" + std::to_string(*f.line) +
                ",col=" + std::to_string(*f.column);
    std::string message;
    text_finding(f, message);
    message.pop_back();
    command(f.path, where,
            "build path (" + std::string(kind_name(f.kind)) + ")", message,
            out);
}

void github_error(const ScanError &e, std::string &out)
{
    std::string message;
    text_error(e, message);
    message.pop_back();
    command(e.path, "", "scan error", message, out);
}

} // namespace

std::unique_ptr<Reporter> github_reporter()
{
    return std::make_unique<LineReporter>(github_finding, github_error);
}

} // namespace dirwarp::tool::report
