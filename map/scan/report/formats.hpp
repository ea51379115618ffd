// SPDX-License-Identifier: ISC
//
// formats.hpp - the forms --format names, in one table: a new form is its
// file, its maker declared here and its row in formats.cpp.

#ifndef DIRWARP_TOOL_SCAN_REPORT_FORMATS_HPP
#define DIRWARP_TOOL_SCAN_REPORT_FORMATS_HPP

#include "scan/report/reporter.hpp"

#include <span>
#include <string>
#include <string_view>

namespace dirwarp::tool::report {

struct FormatRow {
    std::string_view name;
    MakeReporter make;
};

// The rows, the default first.
std::span<const FormatRow> formats();

// "json" => the row of JSON Lines; "JSON", "" => nullptr.
const FormatRow *format_named(std::string_view name);

// The names for a message: "text, json, github or sarif".
std::string format_names();

// The makers, each in its own file.
std::unique_ptr<Reporter> text_reporter(const Style &style); // report_text.cpp
std::unique_ptr<Reporter> json_reporter(const Style &style); // report_json.cpp
std::unique_ptr<Reporter>
github_reporter(const Style &style); // report_github.cpp
std::unique_ptr<Reporter>
sarif_reporter(const Style &style); // report_sarif.cpp

} // namespace dirwarp::tool::report

#endif
