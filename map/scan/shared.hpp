// SPDX-License-Identifier: ISC
//
// shared.hpp - what the threads of a scan share: what is sought, the files
// to search, the output in file order, the reporter and the run's counts.

#ifndef DIRWARP_TOOL_SCAN_SHARED_HPP
#define DIRWARP_TOOL_SCAN_SHARED_HPP

#include "scan/examine/examine.hpp"
#include "scan/file_queue.hpp"
#include "scan/options.hpp"
#include "scan/ordered_output.hpp"
#include "scan/report/reporter.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace dirwarp::tool::scan {

struct Scan {
    Scan(const Options &o, const examine::Prefixes &p, report::Reporter &r,
         size_t t)
        : options(o), prefixes(p), reporter(r), threads(t)
    {
    }

    [[nodiscard]] report::Totals totals() const
    {
        return {files_read, members, findings, errors};
    }

    const Options &options;
    const examine::Prefixes &prefixes;
    report::Reporter &reporter;
    const size_t threads;
    FileQueue files;
    OrderedOutput output;
    std::atomic<bool> found{false};
    std::atomic<bool> failed{false};
    std::atomic<uint64_t> files_read{0};
    std::atomic<uint64_t> members{0};
    std::atomic<uint64_t> findings{0};
    std::atomic<uint64_t> errors{0};
};

} // namespace dirwarp::tool::scan

#endif
