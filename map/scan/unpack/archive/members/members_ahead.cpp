// SPDX-License-Identifier: ISC
//
// members_ahead.cpp - a compressed archive decompressed in a thread of its
// own while the examination searches the block before: alone, each waits
// for the other.  Each member's data is counted against the size limit, as
// libarchive does not guard against decompression bombs.

#include "scan/unpack/archive/members/members.hpp"

#include "scan/examine/examine.hpp"
#include "scan/unpack/archive/archive_entries.hpp"
#include "scan/unpack/archive/archive_reader.hpp"
#include "scan/unpack/archive/members/data_blocks.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace dirwarp::tool::unpack {

namespace {

// What the thread that reads a compressed archive ahead hands over, in
// order: a member's start with its name, blocks of its data, its end; or
// why its data failed (nothing after that can be read), why the archive
// did, or its end.
struct Block {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
};
struct Piece {
    enum What { member, data, end, broken, failed, done } what;
    std::string text;
    Block block;
    Said said;         // a member's link
    bool holds = true; // whether a member has data
    std::string stop;  // a stop of the budget met on the way, to be made
};

// The thread that reads the archive and hands over its pieces; a few
// blocks are held at most.
class Reader {
  public:
    Reader(archive *a, std::string container)
        : a_(a), container_(std::move(container))
    {
    }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;
    ~Reader()
    {
        {
            const std::lock_guard lock(mutex_);
            cancelled_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    // False when no thread could be started.
    bool start()
    {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error &) {
            return false;
        }
        return true;
    }

    // The next piece, spent (a block read before) given back to be used
    // again.
    Piece next(std::unique_ptr<char[]> spent = {})
    {
        std::unique_lock lock(mutex_);
        if (spent != nullptr && spare_.size() < most)
            spare_.push_back(std::move(spent));
        changed_.wait(lock, [&] { return !pieces_.empty(); });
        Piece p = std::move(pieces_.front());
        pieces_.pop_front();
        lock.unlock();
        changed_.notify_all();
        return p;
    }

  private:
    // Enough to keep both threads busy; more would be memory on every
    // thread that decodes.
    static constexpr size_t most = 4;

    // A block to read into: one given back, or a new one, which is not
    // filled with zeros first (the pages of a new block, zeroed by the
    // system, cost the thread that decodes as much as a copy).
    std::unique_ptr<char[]> spare()
    {
        {
            const std::lock_guard lock(mutex_);
            if (!spare_.empty()) {
                std::unique_ptr<char[]> b = std::move(spare_.back());
                spare_.pop_back();
                return b;
            }
        }
        return std::make_unique_for_overwrite<char[]>(block);
    }

    // False once the reader is no longer wanted.
    bool put(Piece &&p)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock,
                      [&] { return cancelled_ || pieces_.size() < most; });
        if (cancelled_)
            return false;
        pieces_.push_back(std::move(p));
        lock.unlock();
        changed_.notify_all();
        return true;
    }

    void run()
    {
        examine::Budget::Deferred deferred;
        run_deferred(deferred);
    }

    // Hands over the pieces, a failure with the budget's stop that the
    // reading met, if any.
    void run_deferred(examine::Budget::Deferred &deferred)
    {
        std::string name;
        Said said;
        bool data = true;
        std::optional<std::string> failure;
        while (next_member(a_, container_, name, said, data, failure)) {
            if (!put({Piece::member,
                      std::move(name),
                      {},
                      std::move(said),
                      data}))
                return;
            if (!data)
                continue;
            DataBlocks blocks(a_);
            for (;;) {
                std::unique_ptr<char[]> bytes = spare();
                const la_ssize_t n = blocks.read(bytes.get(), block);
                if (n < 0) {
                    Piece broken{Piece::broken, archive_failure(a_), {}};
                    broken.stop = deferred.take();
                    (void)put(std::move(broken));
                    return;
                }
                if (n == 0)
                    break;
                Piece p{Piece::data,
                        {},
                        {std::move(bytes), static_cast<size_t>(n)}};
                if (!put(std::move(p)))
                    return;
            }
            if (!put({Piece::end, {}, {}}))
                return;
        }
        Piece last = failure ? Piece{Piece::failed, std::move(*failure), {}}
                             : Piece{Piece::done, {}, {}};
        last.stop = deferred.take();
        (void)put(std::move(last));
    }

    static constexpr size_t block = size_t{1} << 17;
    archive *a_;
    std::string container_; // the stream's own name, for its single file
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Piece> pieces_;
    std::vector<std::unique_ptr<char[]>> spare_;
    bool cancelled_ = false;
};

// The data of the current member as the reader hands it over, at most
// limit bytes of it.
class AheadMember final : public MemberData {
  public:
    AheadMember(Reader &reader, uint64_t limit, examine::Budget &budget)
        : MemberData(limit, budget), reader_(reader)
    {
    }

    ssize_t read(char *data, size_t size) override
    {
        if (budget_.stopped())
            return -1;
        while (at_ == piece_.block.size) {
            if (ended_)
                return 0;
            if (broken_)
                return -1;
            take();
        }
        const auto n = static_cast<size_t>(
            handed(total_, std::min(size, piece_.block.size - at_)));
        if (!within(total_, n))
            return -1;
        memcpy(data, piece_.block.bytes.get() + at_, n);
        at_ += n;
        total_ += n;
        return static_cast<ssize_t>(n);
    }

    [[nodiscard]] std::string message() const override
    {
        return failed(piece_.text);
    }

    [[nodiscard]] bool broken() const override { return broken_; }

    // Past a limit, the rest is left undecompressed.
    std::string skip_rest() override
    {
        if (broken_ || budget_.stopped())
            return {};
        while (!ended_ && !broken_) {
            take();
            at_ = piece_.block.size;
        }
        return broken_ ? piece_.text : std::string();
    }

  private:
    void take()
    {
        piece_ = reader_.next(std::move(piece_.block.bytes));
        if (!piece_.stop.empty())
            budget_.stop(std::move(piece_.stop));
        at_ = 0;
        if (piece_.what == Piece::end)
            ended_ = true;
        else if (piece_.what == Piece::broken)
            broken_ = true;
    }

    Reader &reader_;
    Piece piece_{Piece::data, {}, {}};
    size_t at_ = 0;
    uint64_t total_ = 0;
    bool ended_ = false;
    bool broken_ = false;
};

// The members as the reader hands them over.
class Ahead final : public Members {
  public:
    Ahead(archive *a, std::string container, uint64_t limit,
          examine::Budget &budget)
        : reader_(a, std::move(container)), limit_(limit), budget_(budget)
    {
    }

    bool start() { return reader_.start(); }

    bool next(std::string &name) override
    {
        if (budget_.stopped())
            return false;
        Piece p = reader_.next();
        if (!p.stop.empty())
            budget_.stop(std::move(p.stop));
        if (p.what == Piece::done)
            return false;
        if (p.what != Piece::member) {
            failure_ = std::move(p.text);
            return false;
        }
        name = std::move(p.text);
        said_ = std::move(p.said);
        has_data_ = p.holds;
        member_.emplace(reader_, limit_, budget_);
        return true;
    }

    MemberData &data() override { return *member_; }

  private:
    Reader reader_;
    uint64_t limit_;
    examine::Budget &budget_;
    std::optional<AheadMember> member_;
};

} // namespace

std::unique_ptr<Members> members_ahead(archive *a, std::string container,
                                       uint64_t limit, examine::Budget &budget)
{
    auto ahead =
        std::make_unique<Ahead>(a, std::move(container), limit, budget);
    if (!ahead->start())
        return nullptr;
    return ahead;
}

} // namespace dirwarp::tool::unpack
