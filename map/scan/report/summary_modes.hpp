// SPDX-License-Identifier: ISC
//
// summary_modes.hpp - what -l, -c and -q write in place of the findings,
// whatever the format: no error and no line after the last file.

#ifndef DIRWARP_TOOL_SCAN_REPORT_SUMMARY_MODES_HPP
#define DIRWARP_TOOL_SCAN_REPORT_SUMMARY_MODES_HPP

#include "scan/report/reporter.hpp"

#include <memory>

namespace dirwarp::tool::report {

// -l: the name of each file with a finding, as listed_name shows it.
//   "f" with 2 findings => "f\n"; with none => ""
std::unique_ptr<Reporter> names_reporter(const Style &style);
// -l -0: the same names as they are, each ended by a NUL.
//   "a\nb" with a finding => "a\nb\0"
std::unique_ptr<Reporter> null_names_reporter(const Style &style);
// -c: a count a file, 0 too.
//   "f" with 2 findings => "f:2\n"; with none => "f:0\n"
std::unique_ptr<Reporter> count_reporter(const Style &style);
// -q: nothing; the status says it.  With a baseline, the new findings
// alone count.
std::unique_ptr<Reporter> quiet_reporter(const Style &style);

} // namespace dirwarp::tool::report

#endif
