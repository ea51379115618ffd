// SPDX-License-Identifier: ISC
//
// file_search.cpp - one file examined, its findings and errors counted and
// handed to the file's report.

#include "scan/file_search.hpp"

#include "common/messages.hpp"
#include "common/output.hpp"
#include "common/text/file_name.hpp"
#include "scan/threads/big_file.hpp"
#include "scan/unpack/unpackers.hpp"
#include "search/source.hpp"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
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
using State = report::State;

namespace {

// The report of one file and what is within it.
class Report final : public Collector {
  public:
    Report(Scan &scan, size_t k, const File &f)
        : scan_(scan), k_(k), name_(f.name),
          report_(scan.reporter.begin_file(k, f.name))
    {
    }

    void finding(Finding &&f) override
    {
        ++count_;
        matched(f);
        if (scan_.recorder != nullptr)
            scan_.recorder->add(f);
        const State state =
            scan_.baseline != nullptr ? scan_.baseline->judge(f) : State::none;
        if (state != State::unchanged)
            ++fresh_;
        const bool counts =
            state != State::unchanged || scan_.options.fail_on == FailOn::any;
        if (counts)
            scan_.found = true;
        report_->finding(std::move(f), state, pending_.text);
        scan_.output.part(k_, pending_);
    }

    void error(ScanError &&e) override
    {
        scan_.failed = true;
        ++errors_;
        // Whatever the form, the error is said on standard error too, in
        // the text form's words, in the file's turn.
        const std::string where = shown_chain(e.path);
        scan_.output.say(k_, pending_,
                         formatted({.about = where, .text = e.message}));
        report_->error(std::move(e), pending_.text);
    }

    void note(const Chain &chain, std::string text) override
    {
        scan_.output.say(k_, pending_,
                         formatted({.severity = Severity::note,
                                    .about = shown_chain(chain),
                                    .text = std::move(text)}));
    }

    void member() override { ++members_; }

    // Findings that the parts of the file wrote to pending() themselves.
    void found_in_parts(uint64_t n)
    {
        if (n > 0)
            scan_.found = true;
        count_ += n;
    }
    Pending &pending() { return pending_; }

    // The end of the file: its report handed on in its turn.
    void finish()
    {
        report_->end_file(pending_.text);
        scan_.findings += count_;
        scan_.members += members_;
        scan_.errors += errors_;
        if (scan_.baseline != nullptr) {
            scan_.fresh += fresh_;
            scan_.unchanged += count_ - fresh_;
        }
        ++scan_.files_done;
        if (count_ > 0)
            scan_.found_in(k_, name_, count_);
        scan_.output.done(k_, pending_);
    }

  private:
    // The element of f marked as one that matched.
    void matched(const Finding &f)
    {
        const examine::Prefixes &p = scan_.prefixes;
        size_t i = f.element;
        if (i == 0)
            i = static_cast<size_t>(
                std::find(p.prefix.begin(), p.prefix.end(), f.prefix) -
                p.prefix.begin());
        if (i < p.prefix.size() &&
            !scan_.matched[i].load(std::memory_order_relaxed))
            scan_.matched[i] = true;
    }

    Scan &scan_;
    size_t k_;
    std::string_view name_; // the file's, which outlives the report
    std::unique_ptr<report::FileReport> report_;
    Pending pending_; // the report not yet written
    uint64_t count_ = 0;
    uint64_t members_ = 0;
    uint64_t errors_ = 0;
    uint64_t fresh_ = 0;
};

// The size of the regular file open at fd; none for what has no size
// known beforehand: a pipe, a device, a terminal.
std::optional<uint64_t> regular_size(int fd)
{
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

// The link f, found in a directory: its target is what it holds, searched
// as a link's target inside an archive is.
void scan_link(Scan &scan, const File &f, FileOpener &opener, Report &report,
               std::vector<char> &buffer)
{
    std::string target;
    const int read = opener.read_link(f, target);
    if (read < 0)
        report.error({{f.name}, error_text(errno)});
    if (read <= 0)
        return;
    ++scan.files_read;
    Examiner examiner(unpack::unpackers(), scan.prefixes, scan.options.limits,
                      report, buffer);
    unpack::search_link_target(examiner, Chain{f.name}, target);
}

} // namespace

void scan_file(Scan &scan, size_t k, const File &f, FileOpener &opener,
               std::vector<char> &buffer)
{
    Report report(scan, k, f);
    if (f.link) {
        scan_link(scan, f, opener, report, buffer);
        report.finish();
        return;
    }
    const int fd = opener.open(f);
    if (fd == -1)
        report.error({{f.name}, error_text(errno)});
    if (fd >= 0 && splits(scan, fd, opener.size())) {
        const PartsRead read =
            search_parts(scan, k, fd, {f.name}, report.pending(), buffer);
        if (read.split) {
            ++scan.files_read;
            scan.bytes_done += opener.size().value_or(0);
            report.found_in_parts(read.findings);
            if (read.failure)
                report.error({{f.name}, *read.failure});
            close(fd);
            report.finish();
            return;
        }
    }
    if (fd >= 0) {
        ++scan.files_read;
        FdSource source(fd);
        Examiner examiner(unpack::unpackers(), scan.prefixes,
                          scan.options.limits, report, buffer);
        const select::Selection &selection = scan.options.selection;
        examiner.select(selection.any() ? &selection : nullptr, f.chosen);
        Chain chain{f.name};
        std::optional<uint64_t> size = opener.size();
        if (!size)
            size = regular_size(fd);
        examiner.examine_operand(source, chain, size);
        scan.bytes_done += size.value_or(0);
        close(fd);
    }
    report.finish();
}

} // namespace dirwarp::tool::scan
