// SPDX-License-Identifier: ISC
//
// scan.cpp - dirwarp-map scan [OPTION]... PATH...: every occurrence of a
// source prefix in the files, and in what they hold (archives, compressed
// streams, ELF sections), each reported with what leaked and what to do;
// the files searched by as many threads as the machine has cores.

#include "common/exit_status.hpp"
#include "common/messages.hpp"
#include "common/output.hpp"
#include "scan/options.hpp"
#include "scan/progress.hpp"
#include "scan/run_end.hpp"
#include "scan/shared.hpp"
#include "scan/threads/workers.hpp"
#include "scan/verbs.hpp"
#include "search/search_start.hpp"

#include <dirwarp/map.hpp>

#include <cerrno>
#include <optional>
#include <span>
#include <string>

#include <malloc.h>
#include <unistd.h>

namespace dirwarp::tool::scan {

using examine::Prefixes;
using search::key_of;
using search::Sought;
using search::sought_from_environ;
using search::sought_from_value;

namespace {

// The map to look for: of the -e prefixes when there are any (each an
// element without replacement), else of BUILD_PATH_PREFIX_MAP.
std::optional<Sought> sought(const Options &o)
{
    std::optional<Sought> s;
    if (o.prefixes.empty()) {
        s = sought_from_environ("name them with -e PREFIX, or set "
                                "BUILD_PATH_PREFIX_MAP",
                                true);
    } else {
        std::string value;
        for (const std::string &p : o.prefixes)
            value += (value.empty() ? "=" : ":=") + dirwarp::encode_side(p);
        s = sought_from_value(value, "-e", "name a prefix that is not empty");
    }
    // What Windows programs hold, paths as UTF-16LE, is searched too.
    if (s)
        s->keys.seek_utf16();
    return s;
}

Prefixes prefixes_of(const Sought &s, bool numbered)
{
    Prefixes p{&s.keys, {""}, {std::nullopt}, numbered};
    for (size_t i = 1; i <= s.map.size(); ++i) {
        p.prefix.push_back(key_of(s.map.at(i).source));
        p.replacement.emplace_back(
            numbered ? std::optional(s.map.at(i).replacement) : std::nullopt);
    }
    return p;
}

// What follows the last file, then the status: 1 when something was
// found (with a baseline, something new unless --fail-on=any), 2 when
// something could not be read or written.
int end_run(Scan &scan, const Walked &walked)
{
    Pending tail;
    scan.reporter.end_run({.totals = scan.totals(),
                           .baseline = scan.baseline,
                           .walk_complete = walked.complete,
                           // What is flushed is the tail's own text.
                           .flush =
                               [&](std::string & /*text*/) {
                                   scan.output.part(walked.files, tail);
                               }},
                          tail.text);
    scan.output.done(walked.files, tail);
    if (const int err = scan.output.error(); err != 0) {
        // A reader that has gone (head -1) wanted no more: the files after
        // the failed write were passed over.
        if (err == EPIPE)
            return closed_pipe_status();
        say({.text = "failed to write to stdout", .err = err});
        return stopped_status();
    }
    if (text_form(scan.options) &&
        scan.options.summary_line.value_or(isatty(STDERR_FILENO) == 1))
        say({.text = summary_line(scan)});
    baseline_warnings(scan);
    step_summary(scan);
    const bool written = write_baseline(scan);
    // Something not read is 2 whatever was found in the rest.
    if (scan.failed || !walked.complete || !written)
        return 2;
    return scan.found ? found_status() : success_status;
}

} // namespace

int scan_verb(int argc, char **argv, Output & /*out*/)
{
    // Blocks and reports of a megabyte or more come and go on every
    // thread: with a fixed threshold they are mapped and given back when
    // freed, rather than kept in each thread's arena by the moving one.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    Options options;
    const auto operands = parse_options(argc, argv, options);
    if (!operands)
        return usage_status;
    const auto s = sought(options);
    if (!s)
        return refused_status();
    const Prefixes prefixes = prefixes_of(*s, options.prefixes.empty());
    std::optional<baseline::Baseline> accepted;
    if (!options.baseline.empty()) {
        std::string error;
        accepted = baseline::Baseline::read(options.baseline, error);
        if (!accepted) {
            say({.named = true, .text = "cannot read the baseline: " + error});
            return refused_status();
        }
    }
    baseline::Recorder recorder;
    const auto reporter = make_reporter(options);
    Scan scan(options, prefixes, *reporter, thread_count());
    scan.baseline = accepted ? &*accepted : nullptr;
    scan.recorder = options.write_baseline.empty() ? nullptr : &recorder;
    Walked walked;
    {
        const Progress progress(scan, options.progress);
        walked = search_all(scan, *operands);
    }
    return end_run(scan, walked);
}

} // namespace dirwarp::tool::scan
