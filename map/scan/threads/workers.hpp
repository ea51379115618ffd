// SPDX-License-Identifier: ISC
//
// workers.hpp - the walk of the operands and the threads that search the
// files it finds.

#ifndef DIRWARP_TOOL_SCAN_WORKERS_HPP
#define DIRWARP_TOOL_SCAN_WORKERS_HPP

#include "scan/shared.hpp"

#include <cstddef>
#include <span>

namespace dirwarp::tool::scan {

// How many threads search: each holds a few megabytes of blocks and
// report, so at most sixteen keep the whole within 64 MiB on any machine.
size_t thread_count();

struct Walked {
    size_t files = 0;     // found, so the number of the output's tail
    bool complete = true; // false after a directory that could not be read
};

// Every file of the operands searched, by up to scan.threads threads that
// start as the walk finds the first files, this one joining them after the
// walk; returns once every file's report is handed to scan.output.
Walked search_all(Scan &scan, std::span<char *const> operands);

} // namespace dirwarp::tool::scan

#endif
