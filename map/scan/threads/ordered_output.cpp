// SPDX-License-Identifier: ISC
//
// ordered_output.cpp - reports written in file order.

#include "scan/threads/ordered_output.hpp"

#include "common/files/unnamed_file.hpp"
#include "common/messages.hpp"
#include "common/output.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <numeric>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace dirwarp::tool::scan {

namespace {

// A report is written out at this size when it has the turn; one without
// the turn grows to spill_size before it goes to the spill file, and the
// finished ones kept in memory together to kept_limit.
constexpr size_t flush_size = size_t{1} << 16;
constexpr size_t spill_size = size_t{1} << 20;
constexpr size_t kept_limit = size_t{8} << 20;

enum : unsigned char { slot_free, slot_ready, slot_taken };

// Waits a little: only where more finished reports are ahead of the turn
// than the ring holds.
void pause()
{
    std::this_thread::sleep_for(std::chrono::microseconds(50));
}

} // namespace

size_t Pending::memory() const
{
    return std::accumulate(
        pieces_.begin(), pieces_.end(), text.size(),
        [](size_t n, const Piece &piece) { return n + piece.bytes.size(); });
}

OrderedOutput::OrderedOutput() : slots_(new Slot[ring])
{
}

OrderedOutput::~OrderedOutput()
{
    if (const int fd = spill_fd_.load(); fd >= 0)
        close(fd);
}

bool OrderedOutput::has_turn(size_t k) const
{
    return next_.load() == k;
}

// After a failed write the rest of standard output is dropped: the caller
// reports the error once every thread is done.  A reader that has gone
// wants nothing more: the run ends there, as grep's would.
void OrderedOutput::write(int fd, const char *data, size_t size)
{
    if (size == 0)
        return;
    if (fd != STDOUT_FILENO) {
        (void)write_all(fd, data, size);
        return;
    }
    if (error_ != 0)
        return;
    if (write_all(fd, data, size))
        return;
    const int err = errno;
    if (err == EPIPE)
        std::_Exit(closed_pipe_status());
    error_ = err;
}

void OrderedOutput::copy_spilled(uint64_t offset, uint64_t length)
{
    thread_local std::unique_ptr<char[]> block;
    constexpr size_t block_size = size_t{1} << 18;
    if (!block)
        block.reset(new char[block_size]);
    const int fd = spill_fd_.load();
    const uint64_t from = offset;
    while (length > 0 && error_ == 0) {
        const ssize_t n =
            pread(fd, block.get(), std::min<uint64_t>(length, block_size),
                  static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // What was put aside cannot be had again: the output is not
            // whole, and the run must not end as if it were.
            error_ = n < 0 ? errno : EIO;
            break;
        }
        write(STDOUT_FILENO, block.get(), static_cast<size_t>(n));
        offset += static_cast<uint64_t>(n);
        length -= static_cast<uint64_t>(n);
    }
    // The space is given back: the spill file may be in memory (tmpfs).
    (void)fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                    static_cast<off_t>(from),
                    static_cast<off_t>(offset + length - from));
}

void OrderedOutput::write_out(Pending &p)
{
    for (Pending::Piece &piece : p.pieces_) {
        if (piece.kind == Pending::Piece::spilled)
            copy_spilled(piece.offset, piece.length);
        else
            write(piece.kind == Pending::Piece::out ? STDOUT_FILENO
                                                    : STDERR_FILENO,
                  piece.bytes.data(), piece.bytes.size());
    }
    p.pieces_.clear();
    write(STDOUT_FILENO, p.text.data(), p.text.size());
    p.text.clear();
}

bool OrderedOutput::spill(Pending &p)
{
    int fd = spill_fd_.load();
    if (fd < 0) {
        const std::lock_guard lock(spill_mutex_);
        fd = spill_fd_.load();
        if (fd < 0 && !spill_failed_) {
            fd = unnamed_temp_file();
            spill_failed_ = fd < 0;
            spill_fd_.store(fd);
        }
        if (fd < 0)
            return false;
    }
    const uint64_t length = p.text.size();
    const uint64_t offset = spill_end_.fetch_add(length);
    for (uint64_t written = 0; written < length;) {
        const ssize_t n = pwrite(fd, p.text.data() + written, length - written,
                                 static_cast<off_t>(offset + written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false; // kept in memory
        written += static_cast<uint64_t>(n);
    }
    p.pieces_.push_back({Pending::Piece::spilled, {}, offset, length});
    p.text.clear();
    return true;
}

void OrderedOutput::put_aside(Pending &p, bool whatever_size)
{
    if (!p.text.empty() && (whatever_size || p.text.size() >= spill_size))
        (void)spill(p); // else kept in memory
}

void OrderedOutput::append(Pending &to, Pending &from)
{
    if (!from.pieces_.empty()) {
        if (!to.text.empty()) {
            to.pieces_.push_back({Pending::Piece::out, std::move(to.text)});
            to.text.clear();
        }
        std::move(from.pieces_.begin(), from.pieces_.end(),
                  std::back_inserter(to.pieces_));
        from.pieces_.clear();
    }
    // from goes with its storage: a part of a file is not used again.
    if (to.text.empty())
        to.text.swap(from.text);
    else
        to.text += from.text;
    std::string().swap(from.text);
}

void OrderedOutput::part(size_t k, Pending &p)
{
    if (p.text.size() < flush_size)
        return;
    if (!has_turn(k)) {
        // Without a spill file it stays in memory: a thread that waited
        // here could hold up the parts of the file that has the turn.
        if (p.text.size() >= spill_size)
            (void)spill(p);
        return;
    }
    write_out(p);
}

void OrderedOutput::say(size_t k, Pending &p, std::string line)
{
    if (has_turn(k)) {
        write_out(p);
        write(STDERR_FILENO, line.data(), line.size());
        return;
    }
    if (!p.text.empty()) {
        p.pieces_.push_back({Pending::Piece::out, std::move(p.text)});
        p.text.clear();
    }
    p.pieces_.push_back({Pending::Piece::err, std::move(line)});
}

void OrderedOutput::done(size_t k, Pending &p)
{
    if (has_turn(k)) {
        write_out(p);
        pass(k + 1);
        return;
    }
    keep(k, p);
}

void OrderedOutput::keep(size_t k, Pending &p)
{
    // The ring holds the reports ahead of the turn by at most its size.
    while (k - next_.load() >= ring)
        pause();
    Slot &slot = slots_[k % ring];
    if (!p.empty()) {
        // Past the cap, aside; in memory all the same when there is no
        // spill file.
        if (kept_bytes_.load() + p.memory() > kept_limit && !p.text.empty())
            (void)spill(p);
        kept_bytes_ += p.memory();
        slot.report = std::make_unique<Pending>(std::exchange(p, Pending{}));
    }
    slot.state.store(slot_ready);
    // The turn may have come while the report was put in its slot: the
    // thread that gave it, or this one, writes it, whichever takes it.
    if (has_turn(k) && claim(k))
        pass(k + 1);
}

bool OrderedOutput::claim(size_t k)
{
    Slot &slot = slots_[k % ring];
    unsigned char ready = slot_ready;
    if (!slot.state.compare_exchange_strong(ready, slot_taken))
        return false;
    if (slot.report) {
        const size_t size = slot.report->memory();
        write_out(*slot.report);
        slot.report.reset();
        kept_bytes_ -= size;
    }
    slot.state.store(slot_free);
    return true;
}

void OrderedOutput::pass(size_t k)
{
    do
        next_.store(k);
    while (claim(k++));
}

} // namespace dirwarp::tool::scan
