// SPDX-License-Identifier: ISC
//
// ordered_output.hpp - the reports of files searched by several threads at
// once, written to standard output in the files' order.

#ifndef DIRWARP_MAP_ORDERED_OUTPUT_HPP
#define DIRWARP_MAP_ORDERED_OUTPUT_HPP

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

// File k's report goes out once the reports of files 0 to k - 1 have.  The
// file whose turn it is writes as it goes; the others keep theirs until
// their turn, waiting for it once a report grows large or the kept ones
// take too much storage together, so memory stays bounded.
class OrderedOutput {
  public:
    // More of file k's report: written now when it is file k's turn,
    // otherwise kept in text while it is small.
    void part(size_t k, std::string &text);
    // The rest of file k's report; the turn passes on when it is out.
    void done(size_t k, std::string &text);
    // The errno of the write that failed, or 0; nothing is written after it.
    [[nodiscard]] int error() const { return error_; }

  private:
    void write_out(std::string &text); // with mutex_ held
    void pass_turn();                  // with mutex_ held

    std::mutex mutex_;
    std::condition_variable turn_;
    size_t next_ = 0;                    // whose turn it is
    std::map<size_t, std::string> kept_; // finished reports waiting
    size_t kept_bytes_ = 0;
    std::atomic<int> error_{0};
};

#endif
