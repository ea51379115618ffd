// SPDX-License-Identifier: ISC
//
// ordered_output.hpp - the reports of files searched by several threads at
// once, written to standard output (and their errors to standard error)
// in the files' order, without a thread waiting for another's file.

#ifndef DIRWARP_TOOL_SCAN_ORDERED_OUTPUT_HPP
#define DIRWARP_TOOL_SCAN_ORDERED_OUTPUT_HPP

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace dirwarp::tool::scan {

// What a file's report holds that is not written yet: text for standard
// output appended by its thread, and before it what was put aside (lines
// for standard error in their place among the text, text moved to the
// spill file).
class Pending {
  public:
    std::string text; // appended by the file's thread

    // Whether nothing at all is held.
    [[nodiscard]] bool empty() const { return text.empty() && pieces_.empty(); }
    // The bytes held in memory.
    [[nodiscard]] size_t memory() const;

  private:
    friend class OrderedOutput;
    struct Piece {
        enum Kind : unsigned char { out, err, spilled } kind;
        std::string bytes;   // out and err
        uint64_t offset = 0; // spilled: in the spill file
        uint64_t length = 0;
    };
    std::vector<Piece> pieces_; // before text
};

// File k's report goes out once the reports of files 0 to k - 1 have.  The
// thread whose file has the turn writes as it goes; the others keep their
// reports and go on with the next file.  A report without the turn that
// grows large, and finished reports once those kept in memory together
// pass a cap, are moved to one unnamed temporary file and copied out in
// their turn, so memory stays bounded and no thread waits for another's
// file (where no spill file can be made, they stay in memory).  The turn passes
// from file to file without a lock: the thread that ends a file with the turn
// writes the finished reports after it.  Every file taken must be done, a
// skipped one with an empty report, or the turn never passes it.  A reader that
// has gone (EPIPE) ends the run at once, quietly, with the status of a closed
// pipe.
class OrderedOutput {
  public:
    OrderedOutput();
    ~OrderedOutput();
    OrderedOutput(const OrderedOutput &) = delete;
    OrderedOutput &operator=(const OrderedOutput &) = delete;

    // More of file k's report in p.text: written now when it is file k's
    // turn, otherwise kept until it grows large.
    void part(size_t k, Pending &p);
    // A line for standard error, in its place after what p holds.
    void say(size_t k, Pending &p, std::string line);
    // The rest of file k's report; the turn passes on when it is out.
    void done(size_t k, Pending &p);
    // A report that is not a file's, such as a part of one, moved to the
    // spill file when it has grown large, or whatever_size.
    void put_aside(Pending &p, bool whatever_size = false);
    // from, whole, moved to the end of to.
    static void append(Pending &to, Pending &from);
    // The errno of the write that failed, or 0; nothing is written after it.
    [[nodiscard]] int error() const { return error_; }

  private:
    struct Slot {
        std::atomic<unsigned char> state{0}; // free, ready, taken
        std::unique_ptr<Pending> report;     // null for an empty one
    };
    static constexpr size_t ring = size_t{1} << 15;

    [[nodiscard]] bool has_turn(size_t k) const;
    void write_out(Pending &p); // by the thread with the turn
    void write(int fd, const char *data, size_t size);
    void copy_spilled(uint64_t offset, uint64_t length);
    // Moves p.text to the spill file; false when there is none.
    bool spill(Pending &p);
    // The turn given to file k, and the finished reports from k on written.
    void pass(size_t k);
    // Writes the finished report k kept in its slot, unless another
    // thread has taken it; whether this one did.
    bool claim(size_t k);
    // p kept in the slot of file k, or written when the turn has come.
    void keep(size_t k, Pending &p);

    std::unique_ptr<Slot[]> slots_;
    std::atomic<size_t> next_{0}; // whose turn it is
    std::atomic<size_t> kept_bytes_{0};
    std::atomic<int> error_{0};
    // The spill file, made when first needed.
    std::mutex spill_mutex_;
    std::atomic<int> spill_fd_{-1};
    bool spill_failed_ = false;
    std::atomic<uint64_t> spill_end_{0};
};

} // namespace dirwarp::tool::scan

#endif
