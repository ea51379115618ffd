// SPDX-License-Identifier: ISC
//
// record.hpp - one line of scan's JSON Lines report read back: a finding,
// an error or the run's summary, as scan's json form wrote it.

#ifndef DIRWARP_TOOL_REPORT_RECORD_HPP
#define DIRWARP_TOOL_REPORT_RECORD_HPP

#include "scan/report/reporter.hpp"
#include "search/finding.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace dirwarp::tool::report_verb {

// A finding with the strings its views name.
struct ReadFinding {
    search::Finding finding;
    baseline::State state = baseline::State::none;
    std::string prefix;
    std::optional<std::string> replacement;
};

// What a line of the report is; Skipped for a type a joined report leaves
// out (a baseline's absent entries, which each shard lists for every file,
// its own or not).
struct Skipped {};
using Record =
    std::variant<ReadFinding, search::ScanError, report::Totals, Skipped>;

// The record line holds, or nullopt with what is wrong in error.
//   {"type":"error","path":["a"],"message":"m"} => ScanError{{"a"}, "m"}
//   {"type":"finding","path":[]}               => nullopt, "no \"path\""
std::optional<Record> record_of(std::string_view line, std::string &error);

} // namespace dirwarp::tool::report_verb

#endif
