// SPDX-License-Identifier: ISC
//
// reporter.hpp - what scan writes of a run, in one of its forms: each file's
// report handed on in the file's turn, and what follows the last file.

#ifndef DIRWARP_TOOL_SCAN_REPORT_REPORTER_HPP
#define DIRWARP_TOOL_SCAN_REPORT_REPORTER_HPP

#include "search/finding.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace dirwarp::tool::report {

// What a run met, for a summary.
struct Totals {
    uint64_t files = 0; // opened
    uint64_t members = 0;
    uint64_t findings = 0;
    uint64_t errors = 0;
};

// One file's report, used by the one thread that searches the file.  Each
// call appends to out what goes out of it in the file's turn (perhaps
// nothing, for a form that keeps it for the end of the run).
class FileReport {
  public:
    virtual ~FileReport() = default;

    virtual void finding(search::Finding &&f, std::string &out) = 0;
    virtual void error(search::ScanError &&e, std::string &out) = 0;
    // The file is searched: what follows its findings.
    virtual void end_file(std::string &out) = 0;
};

// A whole run in one form.  begin_file may be called from several threads
// at once, for the files in any order; end_run once every file is ended.
class Reporter {
  public:
    virtual ~Reporter() = default;

    // The report of file k (from 0, in the order of the output), named
    // name, which the report copies if it needs it later.
    virtual std::unique_ptr<FileReport> begin_file(size_t k,
                                                   std::string_view name) = 0;
    // What follows the last file's report.
    virtual void end_run(const Totals &totals, std::string &out) = 0;
};

using MakeReporter = std::unique_ptr<Reporter> (*)();

} // namespace dirwarp::tool::report

#endif
