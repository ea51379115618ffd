// SPDX-License-Identifier: ISC
//
// options.hpp - scan's options, before, between or after the operands.

#ifndef DIRWARP_TOOL_SCAN_OPTIONS_HPP
#define DIRWARP_TOOL_SCAN_OPTIONS_HPP

#include "scan/examine/examine.hpp"
#include "scan/report/formats.hpp"
#include "scan/select/selection.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dirwarp::tool::scan {

// Which findings make the status 1: every one, or those not in the
// baseline.
enum class FailOn { any, fresh };

struct Options {
    bool recursive = false;                                       // -r
    report::MakeReporter format = report::formats().front().make; // --format
    // --color, --hints, --uri-base: how the form writes.
    report::Style style;
    // -l, -c or -q, written in place of the findings whatever the format.
    report::MakeReporter summary = nullptr;
    examine::Limits limits; // --no-unpack, --max-size, --max-depth, --max-total
    std::vector<std::string> prefixes; // -e
    select::Selection selection; // --exclude, --include, --exclude-dir, --shard
    std::string files_from;      // --files-from, "" when not given
    bool null = false;           // -0: names ended by NUL, in and out
    std::string baseline;        // --baseline FILE
    std::string write_baseline;  // --write-baseline FILE
    // --fail-on; new when a baseline is given, any otherwise.
    std::optional<FailOn> fail_on;
    // --progress, --no-progress: shown on a terminal from the start, or
    // never; nullopt: once the run is long.
    std::optional<bool> progress;
    // --summary, --no-summary: the text form's summary line on standard
    // error; nullopt: when standard error is a terminal.
    std::optional<bool> summary_line;
};

// The options of the argc arguments of argv, wherever they stand, into o; the
// operands, or nothing after a usage error, said on standard error.
//
//   {"-r", "d", "--format=json"}  => {"d"}
//   {"-e", "/b", "--", "-l"}      => {"-l"}
//   {"--format=xml", "f"}         => nothing: "unknown format 'xml': text, ..."
//   {"-l", "-c", "f"}             => nothing: "scan takes one of -l and -c"
//   {"-0", "f"}                   => nothing: "scan -0 goes with -l or
//                                    --files-from"
std::optional<std::vector<char *>> parse_options(int argc, char **argv,
                                                 Options &o);

// The reporter the options ask for.
std::unique_ptr<report::Reporter> make_reporter(const Options &o);

// Whether the findings are written as text, for people.
bool text_form(const Options &o);

} // namespace dirwarp::tool::scan

#endif
