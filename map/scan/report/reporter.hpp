// SPDX-License-Identifier: ISC
//
// reporter.hpp - what scan writes of a run, in one of its forms: each file's
// report handed on in the file's turn, and what follows the last file.

#ifndef DIRWARP_TOOL_SCAN_REPORT_REPORTER_HPP
#define DIRWARP_TOOL_SCAN_REPORT_REPORTER_HPP

#include "scan/baseline/baseline.hpp"
#include "search/finding.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace dirwarp::tool::report {

using baseline::State;

// What a run met, for a summary.
struct Totals {
    uint64_t files = 0; // opened
    uint64_t members = 0;
    uint64_t findings = 0;
    uint64_t errors = 0;
};

// The SGR parameters the text form marks its parts with, as grep's
// GREP_COLORS names them (ms, fn, ln, se).
struct Colors {
    std::string match = "01;31";
    std::string file = "35";
    std::string line = "32";
    std::string separator = "36";
};

// How the options ask the forms to write.
struct Style {
    std::optional<Colors> colors; // --color: the text form marked
    // A hint on every line, or each once after the last file (--hints).
    bool all_hints = false;
    // --uri-base: the absolute directory SARIF's URIs are relative to,
    // ending in '/', and the working directory the names are relative to,
    // likewise; empty when not given.
    std::string uri_base;
    std::string working_dir;
    bool baseline = false; // findings judged against a baseline
};

// What the run gives a form after its last file.
struct RunEnd {
    Totals totals;
    // The baseline the findings were judged by, or nullptr.
    const baseline::Baseline *baseline = nullptr;
    // false when a directory could not be read (said on standard error
    // as it was met): the run did not see every file.
    bool walk_complete = true;
    // Writes out and empties text: a form whose tail is long calls it as
    // the tail grows, so that it is never held whole.
    std::function<void(std::string &)> flush = [](std::string &) {};
};

// One file's report, used by the one thread that searches the file.  Each
// call appends to out what goes out of it in the file's turn (perhaps
// nothing, for a form that keeps it for the end of the run).
class FileReport {
  public:
    virtual ~FileReport() = default;

    // f, and how it stands against the baseline.
    virtual void finding(search::Finding &&f, State state,
                         std::string &out) = 0;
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
    virtual void end_run(const RunEnd &end, std::string &out) = 0;
};

using MakeReporter = std::unique_ptr<Reporter> (*)(const Style &style);

} // namespace dirwarp::tool::report

#endif
