// SPDX-License-Identifier: ISC
//
// ordered_output.cpp - reports written in file order.

#include "scan/ordered_output.hpp"

#include "common/output.hpp"

#include <cerrno>

#include <unistd.h>

namespace dirwarp::tool::scan {

namespace {

// A report is written out at this size when it has the turn; one without
// the turn grows to part_limit before its thread waits for the turn, and
// the finished ones kept together to kept_limit.
constexpr size_t flush_size = size_t{1} << 16;
constexpr size_t part_limit = size_t{4} << 20;
constexpr size_t kept_limit = size_t{16} << 20;

} // namespace

// After a failed write the rest is dropped: the caller reports the error
// once every thread is done.
void OrderedOutput::write_out(std::string &text)
{
    if (error_ == 0 && !text.empty() &&
        !write_all(STDOUT_FILENO, text.data(), text.size()))
        error_ = errno;
    text.clear();
}

void OrderedOutput::part(size_t k, std::string &text)
{
    if (text.size() < flush_size)
        return;
    std::unique_lock lock(mutex_);
    if (next_ != k && text.size() < part_limit)
        return;
    turn_.wait(lock, [&] { return next_ == k; });
    lock.unlock();
    write_out(text);
}

void OrderedOutput::done(size_t k, std::string &text)
{
    std::unique_lock lock(mutex_);
    turn_.wait(lock, [&] {
        return next_ == k || kept_bytes_ + text.size() <= kept_limit;
    });
    if (next_ != k) {
        kept_bytes_ += text.size();
        kept_.emplace(k, std::move(text));
        text.clear();
        return;
    }
    // The turn moves past this file and every kept report after it; each
    // is written with the lock released, the turn staying here until then.
    lock.unlock();
    write_out(text);
    lock.lock();
    for (;;) {
        const auto kept = kept_.find(++next_);
        if (kept == kept_.end())
            break;
        std::string next = std::move(kept->second);
        kept_bytes_ -= next.size();
        kept_.erase(kept);
        turn_.notify_all();
        lock.unlock();
        write_out(next);
        lock.lock();
    }
    turn_.notify_all();
}

} // namespace dirwarp::tool::scan
