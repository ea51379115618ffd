// SPDX-License-Identifier: ISC
//
// ordered_output.hpp - the reports of files searched by several threads at
// once, written to standard output in the files' order.

#ifndef DIRWARP_TOOL_SCAN_ORDERED_OUTPUT_HPP
#define DIRWARP_TOOL_SCAN_ORDERED_OUTPUT_HPP

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace dirwarp::tool::scan {

// File k's report goes out once the reports of files 0 to k - 1 have.  The
// thread whose file has the turn writes as it goes, without holding the
// lock, since no other writes then; the others keep their reports and go
// on with the next file.  A thread waits only when the reports kept
// together pass a cap (or its own report alone does), so memory stays
// bounded.  Every file taken must be done, a skipped one with an empty
// report, or the turn never passes it.
class OrderedOutput {
  public:
    // More of file k's report: written now when it is file k's turn,
    // otherwise kept in text until it grows large.
    void part(size_t k, std::string &text);
    // The rest of file k's report; the turn passes on when it is out.
    void done(size_t k, std::string &text);
    // The errno of the write that failed, or 0; nothing is written after it.
    [[nodiscard]] int error() const { return error_; }

  private:
    void write_out(std::string &text); // by the thread with the turn

    std::mutex mutex_;
    std::condition_variable turn_;
    size_t next_ = 0;                    // whose turn it is
    std::map<size_t, std::string> kept_; // finished reports waiting
    size_t kept_bytes_ = 0;
    std::atomic<int> error_{0};
};

} // namespace dirwarp::tool::scan

#endif
