// SPDX-License-Identifier: ISC
//
// run_end.hpp - what scan says of a run once its report is out: the
// summary line of the text form, the baseline's entries and the map's
// elements that matched nothing, the baseline written, and the Markdown
// summary of a GitHub workflow step.

#ifndef DIRWARP_TOOL_SCAN_RUN_END_HPP
#define DIRWARP_TOOL_SCAN_RUN_END_HPP

#include "scan/shared.hpp"

#include <string>

namespace dirwarp::tool::scan {

// The run's counts in a line, for standard error:
//   "3 files, 2 members: 5 findings, 1 error"
//   "1 file, 0 members: 2 findings (1 new, 1 unchanged, 1 absent), 0 errors"
std::string summary_line(const Scan &scan);

// Warnings on standard error for the baseline's entries that match
// nothing any more and for the elements that matched nothing.
void baseline_warnings(const Scan &scan);

// The baseline --write-baseline names written; false when it could not
// be, said.
bool write_baseline(const Scan &scan);

// With GITHUB_STEP_SUMMARY set, the run's summary appended to the file it
// names, as Markdown.
void step_summary(const Scan &scan);

// s, a name as shown_name shows it or a line made of such names, with
// what Markdown would act on escaped: each ASCII punctuation mark behind
// a backslash.
//   "a_b*c|d" => "a\_b\*c\|d"
std::string markdown_escaped(std::string_view s);

} // namespace dirwarp::tool::scan

#endif
