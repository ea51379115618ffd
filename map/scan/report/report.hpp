// SPDX-License-Identifier: ISC
//
// report.hpp - scan's findings and errors in the forms it writes them:
// text lines, JSON Lines, GitHub workflow commands, and one SARIF log.

#ifndef DIRWARP_TOOL_SCAN_REPORT_REPORT_HPP
#define DIRWARP_TOOL_SCAN_REPORT_REPORT_HPP

#include "search/finding.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dirwarp::tool::report {

enum class Format { text, json, github, sarif };

struct Totals {
    uint64_t files = 0;
    uint64_t members = 0;
    uint64_t findings = 0;
    uint64_t errors = 0;
};

// Each appends to out.
void text_finding(const search::Finding &f, std::string &out);
// "LOCATION: message" and a newline: the form of an error on standard
// error, whatever the format.
void text_error(const search::ScanError &e, std::string &out);

void json_finding(const search::Finding &f, std::string &out);
void json_error(const search::ScanError &e, std::string &out);
void json_summary(const Totals &t, std::string &out);

void github_finding(const search::Finding &f, std::string &out);
void github_error(const search::ScanError &e, std::string &out);

// The whole log of a run, findings and errors in the order of the files.
void sarif_log(const std::vector<search::Finding> &findings,
               const std::vector<search::ScanError> &errors, std::string &out);

} // namespace dirwarp::tool::report

#endif
