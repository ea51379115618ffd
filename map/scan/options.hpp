// SPDX-License-Identifier: ISC
//
// options.hpp - scan's options, which come before the operands.

#ifndef DIRWARP_TOOL_SCAN_OPTIONS_HPP
#define DIRWARP_TOOL_SCAN_OPTIONS_HPP

#include "scan/examine/examine.hpp"
#include "scan/report/formats.hpp"

#include <memory>
#include <string>
#include <vector>

namespace dirwarp::tool::scan {

struct Options {
    bool recursive = false;                                       // -r
    report::MakeReporter format = report::formats().front().make; // --format
    // -l, -c or -q, written in place of the findings whatever the format.
    report::MakeReporter summary = nullptr;
    examine::Limits limits;            // --no-unpack, --max-size, --max-depth
    std::vector<std::string> prefixes; // -e
};

// The options at the start of args into o; the index of the first operand,
// or -1 after a usage error, said on standard error, with its status in
// status.
//
//   {"-r", "--format=json", "d"}  => 2
//   {"-e", "/b", "--", "-l"}      => 3, "-l" an operand
//   {"--format=xml", "f"}         => -1: "unknown format 'xml': text, ..."
int parse_options(int argc, char **argv, Options &o, int &status);

// The reporter the options ask for.
std::unique_ptr<report::Reporter> make_reporter(const Options &o);

} // namespace dirwarp::tool::scan

#endif
