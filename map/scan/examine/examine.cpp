// SPDX-License-Identifier: ISC
//
// examine.cpp - a file or member handed to the unpacker that wins the bid
// on its first bytes, else searched as plain bytes.

#include "scan/examine/examine.hpp"

#include "scan/examine/magic.hpp"
#include "scan/examine/plain_bytes.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace dirwarp::tool::examine {

using search::Chain;
using search::Finding;
using search::Peeked;
using search::ScanError;
using search::Source;

namespace {

// The bytes of an operand of unknown size, counted toward its total.
class Counted final : public Source {
  public:
    Counted(Source &inner, Budget &budget) : inner_(inner), budget_(budget) {}

    ssize_t read(char *data, size_t size) override
    {
        if (budget_.stopped())
            return -1;
        const ssize_t n = inner_.read(data, size);
        // The block that passes the total is not handed on: the read fails, and once the budget is
        // stopped message() gives the limit instead of the inner source's error.
        if (n > 0 && !budget_.spend(static_cast<uint64_t>(n)))
            return -1;
        return n;
    }

    [[nodiscard]] std::string message() const override
    {
        return budget_.stopped() ? budget_.why() : inner_.message();
    }

    [[nodiscard]] int fd() const override { return inner_.fd(); }

  private:
    Source &inner_;
    Budget &budget_;
};

} // namespace

uint64_t total_limit(std::optional<uint64_t> size)
{
    constexpr uint64_t least = uint64_t{1} << 30;
    constexpr uint64_t most = uint64_t{32} << 30;
    // Compared by division, so that the product below cannot overflow. 20 MiB gives 2000 MiB,
    // while 5 MiB gives 500 MiB, which is raised to 1 GiB.
    if (!size || *size > most / 100)
        return most;
    return std::max(least, *size * 100);
}

std::string size_limit_message(uint64_t limit)
{
    return "expands past the size limit of " + std::to_string(limit) +
           " bytes (--max-size)";
}

std::string total_limit_message(uint64_t limit)
{
    return "expands past the total limit of " + std::to_string(limit) +
           " bytes (--max-total)";
}

void Budget::reset(uint64_t total)
{
    const std::lock_guard lock(mutex_);
    left_ = total;
    total_ = total;
    why_.clear();
    stopped_.store(false, std::memory_order_release);
}

bool Budget::spend(uint64_t n)
{
    std::unique_lock lock(mutex_);
    // Spending exactly what is left succeeds: with 100 left, 100 passes and the next byte fails.
    // Setting left_ to 0 makes later spending fail even where the stop is only deferred.
    if (n > left_) {
        left_ = 0;
        const uint64_t total = total_;
        // stop() takes the same mutex, which is not recursive, so the lock is let go first and the
        // total copied while it is still held.
        lock.unlock();
        stop(total_limit_message(total));
        return false;
    }
    left_ -= n;
    return true;
}

namespace {

// The innermost Deferred alive on this thread, or null; stops made by other threads do not see it.
thread_local Budget::Deferred *deferred = nullptr;

} // namespace

Budget::Deferred::Deferred() : outer_(deferred)
{
    deferred = this;
}

Budget::Deferred::~Deferred()
{
    // Puts back the enclosing one, so these must end on the thread that made them, in reverse
    // order.
    deferred = outer_;
}

void Budget::stop(std::string why)
{
    // Only the first reason is kept, and stopped() stays as it was until a stop is made outside
    // any Deferred.
    if (deferred != nullptr) {
        if (deferred->why_.empty())
            deferred->why_ = std::move(why);
        return;
    }
    const std::lock_guard lock(mutex_);
    // The first reason wins. An empty one does nothing, so the result of take() can be passed on
    // even when nothing was kept.
    if (why_.empty() && !why.empty()) {
        why_ = std::move(why);
        stopped_.store(true, std::memory_order_release);
    }
}

std::string Budget::why() const
{
    const std::lock_guard lock(mutex_);
    return why_;
}

void Examiner::error(const Chain &chain, std::string message)
{
    if (stop_told_)
        return;
    // Whatever message came in gives way to the limit's reason, and stop_told_ silences the later
    // errors of this operand.
    if (budget_.stopped()) {
        stop_told_ = true;
        message = budget_.why();
    }
    collector_.error(ScanError{chain, std::move(message)});
}

void Examiner::examine_operand(Source &source, Chain &chain,
                               std::optional<uint64_t> size)
{
    budget_.reset(limits_.total.value_or(total_limit(size)));
    stop_told_ = false;
    if (size) {
        examine(source, chain);
    } else {
        // Only here do the operand's own bytes count toward the total; with a known size, the
        // total is derived from that size or set by the limits.
        Counted counted(source, budget_);
        examine(counted, chain);
    }
    // A stop that no failed read reported is told all the same.
    if (budget_.stopped())
        error(chain, budget_.why());
}

void Examiner::describe(Finding &f) const
{
    // Both lookups need the original element, so it is set to 0 only after them.
    f.prefix = sought_.prefix.at(f.element);
    f.replacement = sought_.replacement.at(f.element);
    if (!sought_.numbered)
        f.element = 0;
}

void Examiner::examine(Source &source, Chain &chain)
{
    if (budget_.stopped())
        return;
    // Kept so that a chosen member does not make its later siblings chosen too.
    const bool within_chosen = chosen_;
    // A chain of one name is the operand itself, which the filter is not asked about.
    if (filter_ != nullptr && chain.size() > 1) {
        if (filter_->passed_over(chain.back()))
            return;
        // Once something is chosen, all within it is, whatever the filter says of the inner names.
        chosen_ = chosen_ || filter_->chosen(chain.back());
    }
    if (chosen_)
        examine_chosen(source, chain);
    else
        look_for_chosen(source, chain);
    chosen_ = within_chosen;
}

// Only the containers this scan opens have members to choose from.
void Examiner::look_for_chosen(Source &source, Chain &chain)
{
    if (!limits_.unpack)
        return;
    Peeked peeked(source, head_size);
    if (peeked.failed()) {
        error(chain, source.message());
        return;
    }
    // A file that no such unpacker takes is left without a search or an error, since it was not
    // chosen itself.
    const Unpacker *u = choose(unpackers_, peeked.head());
    if (u != nullptr && (u->bids == stream_magic || u->bids == archive_magic ||
                         u->bids == seekable_magic))
        u->examine(*this, peeked, chain);
}

void Examiner::examine_chosen(Source &source, Chain &chain)
{
    if (!limits_.unpack) {
        search_bytes(*this, source, chain);
        return;
    }
    Peeked peeked(source, head_size);
    if (peeked.failed()) {
        error(chain, source.message());
        return;
    }
    if (const Unpacker *u = choose(unpackers_, peeked.head()); u != nullptr) {
        u->examine(*this, peeked, chain);
        return;
    }
    // The head was already taken from source, so the search reads through peeked, as the unpackers
    // do.
    search_bytes(*this, peeked, chain);
}

} // namespace dirwarp::tool::examine
