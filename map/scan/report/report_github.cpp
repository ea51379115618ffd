// SPDX-License-Identifier: ISC
//
// report_github.cpp - findings and errors as GitHub workflow commands,
// which a workflow run shows as annotations on the files.

#include "scan/report/formats.hpp"
#include "scan/report/line_reporter.hpp"
#include "scan/report/report_text.hpp"

#include "common/text/file_name.hpp"

#include <dirwarp/map.hpp>
#include <dirwarp/map_format.hpp>

#include <string>
#include <string_view>

namespace dirwarp::tool::report {

using search::Chain;
using search::Finding;
using search::kind_name;
using search::ScanError;

namespace {

// A value of the command: "%", CR and LF escaped, and in a property "," and
// ":" too, which would end it.  What else a log could act on never comes
// here: the file is shown as file_shown() gives it, and the message holds
// names as shown_name() gives them.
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

// The file as given, which is what the workflow's checkout names, unless
// it holds a byte a log acts on or one that is not UTF-8: then it is
// quoted as any name shown is.
//   "src/a:b.c" => src/a:b.c      "a\x1b[2Jb" => "a\033[2Jb"
std::string file_shown(std::string_view name)
{
    for (std::string_view rest = name; !rest.empty();) {
        const dirwarp::text_piece p = dirwarp::first_piece(rest);
        if (p.kind != dirwarp::glyph::printable)
            return shown_name(name);
        rest.remove_prefix(p.length);
    }
    return std::string(name);
}

void command(const Chain &path, const std::string &where,
             std::string_view title, const std::string &message,
             std::string &out)
{
    out += "::error file=";
    escaped(file_shown(path.front()), true, out);
    out += where;
    out += ",title=";
    escaped(title, true, out);
    out += "::";
    escaped(message, false, out);
    out += '\n';
}

// With a baseline, the new findings alone are annotated.
void github_finding(const Finding &f, State state, std::string &out)
{
    if (state == State::unchanged)
        return;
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

std::unique_ptr<Reporter> github_reporter(const Style & /*style*/)
{
    return std::make_unique<LineReporter>(github_finding, github_error);
}

} // namespace dirwarp::tool::report
