// SPDX-License-Identifier: ISC
//
// ordered_output.cpp - reports written in file order.

#include "ordered_output.hpp"

#include "output.hpp"

#include <cerrno>

#include <unistd.h>

namespace {

// A report held back grows to this before it waits for its turn, and all
// those kept together to this, so that threads rarely wait and storage
// stays within a few megabytes a thread.
constexpr size_t part_limit = size_t{1} << 20;
constexpr size_t kept_limit = size_t{8} << 20;

} // namespace

// After a failed write the rest is dropped: the caller reports the error
// once every thread is done.
void OrderedOutput::write_out(std::string &text)
{
    if (error_ == 0 && !write_all(STDOUT_FILENO, text.data(), text.size()))
        error_ = errno;
    text.clear();
}

void OrderedOutput::part(size_t k, std::string &text)
{
    if (text.size() < part_limit)
        return;
    std::unique_lock lock(mutex_);
    turn_.wait(lock, [&] { return next_ == k; });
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
    write_out(text);
    pass_turn();
}

// The turn moves past the file just done and every kept report after it.
void OrderedOutput::pass_turn()
{
    ++next_;
    for (auto kept = kept_.find(next_); kept != kept_.end();
         kept = kept_.find(next_)) {
        kept_bytes_ -= kept->second.size();
        write_out(kept->second);
        kept_.erase(kept);
        ++next_;
    }
    turn_.notify_all();
}
