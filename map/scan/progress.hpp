// SPDX-License-Identifier: ISC
//
// progress.hpp - a line on standard error, rewritten in place, of how far
// a long run is: the files searched and their bytes.  Only on a terminal
// that is not standard output too (whose lines show the progress
// themselves); a pipe or a file never gets it.

#ifndef DIRWARP_TOOL_SCAN_PROGRESS_HPP
#define DIRWARP_TOOL_SCAN_PROGRESS_HPP

#include "scan/shared.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace dirwarp::tool::scan {

class Progress {
  public:
    // Shown when standard error is a terminal and wanted is not false:
    // from the start when it is true, else once the run has taken a
    // second.
    Progress(const Scan &scan, std::optional<bool> wanted);
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;
    // The line erased, before what follows the run is said.
    ~Progress();

  private:
    void run(bool from_start);
    void show(bool &shown) const;

    const Scan &scan_;
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace dirwarp::tool::scan

#endif
