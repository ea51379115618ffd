// SPDX-License-Identifier: ISC
//
// report_text.hpp - a finding or an error as one line of text: what the
// text form writes, what the other forms quote as their message, and what
// standard error shows of an error whatever the form.

#ifndef DIRWARP_TOOL_SCAN_REPORT_REPORT_TEXT_HPP
#define DIRWARP_TOOL_SCAN_REPORT_REPORT_TEXT_HPP

#include "search/finding.hpp"

#include <string>

namespace dirwarp::tool::report {

// Each appends the line and its newline to out: the location, the element
// or the -e prefix, the kind and the name leaked, and the hint.
//
//   in text  => "f:1:1: element 1 \"/b\": text \"/b/q\": a file written by ..."
//   in bytes => "bin:@2: ...", in a section "prog:.rodata@16: ..."
//   in a member => "a.tgz!t:2:3: ..."
void text_finding(const search::Finding &f, std::string &out);

//   {{"nope"}, "No such file or directory"}
//       => "nope: No such file or directory\n"
void text_error(const search::ScanError &e, std::string &out);

} // namespace dirwarp::tool::report

#endif
