// SPDX-License-Identifier: ISC
//
// summary_modes.cpp - a line a file, or nothing, for the findings.

#include "scan/report/summary_modes.hpp"

#include "common/text/file_name.hpp"

#include <cstdint>
#include <string>

namespace dirwarp::tool::report {

namespace {

// Which files' lines are written, and whether with their counts.
enum class Line { none, if_found, if_found_raw, count };

// Writes nothing until end_file: whether a file gets a line, and with what count, is settled only
// after its last finding.
class SummaryFile final : public FileReport {
  public:
    SummaryFile(Line line, std::string_view name) : line_(line), name_(name) {}

    void finding(search::Finding && /*f*/, State state,
                 std::string & /*out*/) override
    {
        // Findings already in the baseline stay out of the count: three findings of which two are
        // unchanged give "f:1" with Line::count, and a file whose findings are all unchanged is
        // treated as one with none.
        if (state != State::unchanged)
            ++count_;
    }
    // An error leaves the count alone, so a file with an error and no finding still gets "f:0"
    // with Line::count.
    void error(search::ScanError && /*e*/, std::string & /*out*/) override {}
    void end_file(std::string &out) override
    {
        if (line_ == Line::if_found && count_ > 0)
            out += listed_name(name_) + "\n";
        // The NUL is appended as a char: as the literal "\0" it would be taken for an empty C
        // string, and the names would run together.
        if (line_ == Line::if_found_raw && count_ > 0)
            out += name_ + '\0';
        if (line_ == Line::count)
            out += shown_name(name_) + ":" + std::to_string(count_) + "\n";
    }

  private:
    Line line_;
    std::string name_;
    uint64_t count_ = 0;
};

class Summary final : public Reporter {
  public:
    explicit Summary(Line line) : line_(line) {}

    // Each file gets a SummaryFile with a count of its own, so nothing is carried from one file to
    // the next.
    std::unique_ptr<FileReport> begin_file(size_t /*k*/,
                                           std::string_view name) override
    {
        return std::make_unique<SummaryFile>(line_, name);
    }
    void end_run(const RunEnd & /*end*/, std::string & /*out*/) override {}

  private:
    Line line_;
};

} // namespace

std::unique_ptr<Reporter> names_reporter(const Style & /*style*/)
{
    return std::make_unique<Summary>(Line::if_found);
}

std::unique_ptr<Reporter> null_names_reporter(const Style & /*style*/)
{
    return std::make_unique<Summary>(Line::if_found_raw);
}

std::unique_ptr<Reporter> count_reporter(const Style & /*style*/)
{
    return std::make_unique<Summary>(Line::count);
}

std::unique_ptr<Reporter> quiet_reporter(const Style & /*style*/)
{
    return std::make_unique<Summary>(Line::none);
}

} // namespace dirwarp::tool::report
