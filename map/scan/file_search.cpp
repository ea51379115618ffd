// SPDX-License-Identifier: ISC
//
// file_search.cpp - one file examined, its findings and errors counted and
// handed to the file's report.

#include "scan/file_search.hpp"

#include "common/messages.hpp"
#include "common/output.hpp"
#include "common/text/file_name.hpp"
#include "scan/unpack/unpackers.hpp"
#include "search/source.hpp"

#include <cerrno>
#include <memory>
#include <string>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace dirwarp::tool::scan {

using examine::Collector;
using examine::Examiner;
using search::Chain;
using search::error_text;
using search::FdSource;
using search::File;
using search::FileOpener;
using search::Finding;
using search::ScanError;

namespace {

// Whether standard output and standard error are one terminal: then a
// file's errors go out with its report in its turn, for the lines to stay
// in file order there, which they would not if the thread that met them
// wrote them at once; on that terminal either descriptor shows the same.
bool one_terminal()
{
    static const bool one = [] {
        struct stat out {};
        struct stat err {};
        return isatty(STDOUT_FILENO) != 0 && isatty(STDERR_FILENO) != 0 &&
               fstat(STDOUT_FILENO, &out) == 0 &&
               fstat(STDERR_FILENO, &err) == 0 && out.st_rdev == err.st_rdev;
    }();
    return one;
}

// The report of one file and what is within it.
class Report final : public Collector {
  public:
    Report(Scan &scan, size_t k, const File &f)
        : scan_(scan), k_(k), report_(scan.reporter.begin_file(k, f.name))
    {
    }

    void finding(Finding &&f) override
    {
        scan_.found = true;
        ++count_;
        report_->finding(std::move(f), text_);
        scan_.output.part(k_, text_);
    }

    void error(ScanError &&e) override
    {
        scan_.failed = true;
        ++errors_;
        // Whatever the form, the error is said on standard error too, in
        // the text form's words.
        const std::string where = shown_chain(e.path);
        if (one_terminal())
            text_ += formatted({.about = where, .text = e.message});
        else
            say({.about = where, .text = e.message});
        report_->error(std::move(e), text_);
        scan_.output.part(k_, text_);
    }

    void member() override { ++members_; }

    // The end of the file: its report handed on in its turn.
    void finish()
    {
        report_->end_file(text_);
        scan_.findings += count_;
        scan_.members += members_;
        scan_.errors += errors_;
        scan_.output.done(k_, text_);
    }

  private:
    Scan &scan_;
    size_t k_;
    std::unique_ptr<report::FileReport> report_;
    std::string text_; // the report not yet written
    uint64_t count_ = 0;
    uint64_t members_ = 0;
    uint64_t errors_ = 0;
};

} // namespace

void scan_file(Scan &scan, size_t k, const File &f, FileOpener &opener,
               std::vector<char> &buffer)
{
    Report report(scan, k, f);
    const int fd = opener.open(f);
    if (fd == -1)
        report.error({{f.name}, error_text(errno)});
    if (fd >= 0) {
        ++scan.files_read;
        FdSource source(fd);
        Examiner examiner(unpack::unpackers(), scan.prefixes,
                          scan.options.limits, report, buffer);
        const select::Selection &selection = scan.options.selection;
        examiner.select(selection.any() ? &selection : nullptr, f.chosen);
        Chain chain{f.name};
        examiner.examine(source, chain);
        close(fd);
    }
    report.finish();
}

} // namespace dirwarp::tool::scan
