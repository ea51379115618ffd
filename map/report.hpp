// SPDX-License-Identifier: ISC
//
// report.hpp - scan's findings and errors in the forms it writes them:
// text lines, JSON Lines, GitHub workflow commands, and one SARIF log.

#ifndef DIRWARP_MAP_REPORT_HPP
#define DIRWARP_MAP_REPORT_HPP

#include "finding.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class Format { text, json, github, sarif };

struct Totals {
    uint64_t files = 0;
    uint64_t members = 0;
    uint64_t findings = 0;
    uint64_t errors = 0;
};

// Each appends to out.
void text_finding(const Finding &f, std::string &out);
// "LOCATION: message" and a newline: the form of an error on standard
// error, whatever the format.
void text_error(const ScanError &e, std::string &out);

// bytes as a JSON string: UTF-8 as it is but for the controls (C1 ones
// included), which are escaped, and each byte that is not part of UTF-8 as
// the character of the same number (U+0080 to U+00FF).
void json_string(std::string_view bytes, std::string &out);
void json_finding(const Finding &f, std::string &out);
void json_error(const ScanError &e, std::string &out);
void json_summary(const Totals &t, std::string &out);

void github_finding(const Finding &f, std::string &out);
void github_error(const ScanError &e, std::string &out);

// The whole log of a run, findings and errors in the order of the files.
void sarif_log(const std::vector<Finding> &findings,
               const std::vector<ScanError> &errors, std::string &out);

#endif
