// SPDX-License-Identifier: ISC
//
// shared.hpp - what the threads of a scan share: what is sought, the files
// to search, the output in file order, the reporter and the run's counts.

#ifndef DIRWARP_TOOL_SCAN_SHARED_HPP
#define DIRWARP_TOOL_SCAN_SHARED_HPP

#include "scan/baseline/baseline.hpp"
#include "scan/examine/examine.hpp"
#include "scan/options.hpp"
#include "scan/report/reporter.hpp"
#include "scan/threads/file_queue.hpp"
#include "scan/threads/ordered_output.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dirwarp::tool::scan {

struct Scan {
    Scan(const Options &o, const examine::Prefixes &p, report::Reporter &r,
         size_t t)
        : options(o), prefixes(p), reporter(r), threads(t),
          matched(std::make_unique<std::atomic<bool>[]>(p.prefix.size()))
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
    // With --baseline and --write-baseline; the findings new to the
    // baseline and those in it.
    baseline::Baseline *baseline = nullptr;
    baseline::Recorder *recorder = nullptr;
    std::atomic<uint64_t> fresh{0};
    std::atomic<uint64_t> unchanged{0};
    // Whether element i (prefixes.prefix[i]) matched anything.
    std::unique_ptr<std::atomic<bool>[]> matched;
    // The first files in file order that had findings, with their
    // counts, for the step summary, and how many files had any.
    void found_in(size_t k, std::string_view name, uint64_t count)
    {
        ++files_found;
        const std::lock_guard lock(found_mutex_);
        found_files_.emplace(k, std::pair(std::string(name), count));
        if (found_files_.size() > shown_found)
            found_files_.erase(std::prev(found_files_.end()));
    }
    [[nodiscard]] std::vector<std::pair<std::string, uint64_t>>
    first_found() const
    {
        const std::lock_guard lock(found_mutex_);
        std::vector<std::pair<std::string, uint64_t>> out;
        std::transform(found_files_.begin(), found_files_.end(),
                       std::back_inserter(out),
                       [](const auto &entry) { return entry.second; });
        return out;
    }
    static constexpr size_t shown_found = 10;
    std::atomic<uint64_t> files_found{0};
    // For the progress line: the files searched and their bytes.
    std::atomic<uint64_t> files_done{0};
    std::atomic<uint64_t> bytes_done{0};

  private:
    mutable std::mutex found_mutex_;
    std::map<size_t, std::pair<std::string, uint64_t>> found_files_;
};

} // namespace dirwarp::tool::scan

#endif
