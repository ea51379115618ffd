// SPDX-License-Identifier: ISC
//
// line_reporter.hpp - a form that writes each finding and each error as it
// comes, in the file's report, and nothing at the end of a file.

#ifndef DIRWARP_TOOL_SCAN_REPORT_LINE_REPORTER_HPP
#define DIRWARP_TOOL_SCAN_REPORT_LINE_REPORTER_HPP

#include "scan/report/reporter.hpp"

namespace dirwarp::tool::report {

class LineReporter : public Reporter {
  public:
    // Each appends to out.
    using WriteFinding = void (*)(const search::Finding &f, State state,
                                  std::string &out);
    using WriteError = void (*)(const search::ScanError &e, std::string &out);

    LineReporter(WriteFinding finding, WriteError error)
        : finding_(finding), error_(error)
    {
    }

    std::unique_ptr<FileReport> begin_file(size_t k,
                                           std::string_view name) override;
    // Nothing after the last file.
    void end_run(const RunEnd &end, std::string &out) override;

  private:
    WriteFinding finding_;
    WriteError error_;
};

} // namespace dirwarp::tool::report

#endif
