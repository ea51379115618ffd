// SPDX-License-Identifier: ISC
//
// line_reporter.cpp - findings and errors written as they come.

#include "scan/report/line_reporter.hpp"

namespace dirwarp::tool::report {

namespace {

// Passes each finding and error of one file straight to the form's two functions, which append to
// the caller's text. It keeps no findings, so nothing is left to write when the file ends.
class LineFile final : public FileReport {
  public:
    LineFile(LineReporter::WriteFinding finding, LineReporter::WriteError error)
        : finding_(finding), error_(error)
    {
    }

    void finding(search::Finding &&f, State state, std::string &out) override
    {
        finding_(f, state, out);
    }
    void error(search::ScanError &&e, std::string &out) override
    {
        error_(e, out);
    }
    void end_file(std::string & /*out*/) override {}

  private:
    LineReporter::WriteFinding finding_;
    LineReporter::WriteError error_;
};

} // namespace

// Each file gets its own report holding copies of the two function pointers, so it does not refer
// back to the reporter.
std::unique_ptr<FileReport> LineReporter::begin_file(size_t /*k*/,
                                                     std::string_view /*name*/)
{
    return std::make_unique<LineFile>(finding_, error_);
}

void LineReporter::end_run(const RunEnd & /*end*/, std::string & /*out*/)
{
}

} // namespace dirwarp::tool::report
