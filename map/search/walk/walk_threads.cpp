// SPDX-License-Identifier: ISC
//
// walk_threads.cpp - the walk of a tree by several threads: they read the
// directories ahead, one at a time each from a shared stack onto which
// each pushes the directories it finds, while the calling thread goes
// down the tree as the walk on one thread would, handing on the files and
// the errors in that order.  A directory it reaches that no thread has
// taken yet it reads itself, so it never waits for a directory that
// nobody reads.  No directory keeps a descriptor for its files here, as
// the walk on one thread has them do: read far ahead of the files being
// searched, they would keep the few that may be held while the threads
// open the files of others, each from the directory it has open.

#include "search/walk/walk_threads.hpp"

#include "common/files/directory.hpp"
#include "search/held.hpp"
#include "search/source.hpp"
#include "search/walk/entries.hpp"
#include "search/walk/place.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dirwarp::tool::search {

namespace {

// A directory of the tree, read or to be read.
struct Node : std::enable_shared_from_this<Node> {
    std::shared_ptr<Node> above; // null for the operand
    std::string name;            // as shown
    std::string entry;           // its name in above
    // Set by the thread that reads it, before it is ready.
    std::shared_ptr<const Place> place;
    Entries entries;
    // The directories among entries, in their order, each null where it
    // is not entered; taken by the walk as it reaches them.
    std::vector<std::shared_ptr<Node>> below;
    std::string why; // what kept it from being read, if anything

    enum : int { unread, taken, ready };
    std::atomic<int> state{unread};

    // The directory kept open for those below to be opened from, until
    // they all are.
    std::mutex mutex;
    Held dir;
    size_t unopened = 0;
};

// The directories kept open for those below them at one time: as many as
// the directories that hold one for their files (a 32nd of the
// descriptors the process may have, 32 at most), so that the threads
// searching files always find room.
size_t most_kept()
{
    static const size_t most = [] {
        struct rlimit l {};
        if (getrlimit(RLIMIT_NOFILE, &l) != 0 || l.rlim_cur == RLIM_INFINITY)
            return size_t{32};
        return static_cast<size_t>(std::min<rlim_t>(l.rlim_cur / 32, 32));
    }();
    return most;
}

// The directories read ahead of the walk: enough that the readers never
// run dry, few enough that what they hold stays small.
constexpr size_t most_ahead = 2048;

class Walk {
  public:
    Walk(const std::string &operand, const Handed &to)
        : operand_(operand), to_(to)
    {
    }

    // The walk down from the operand, readers threads reading ahead.
    bool run(size_t readers)
    {
        auto top = std::make_shared<Node>();
        top->name = operand_;
        top->state = Node::taken;
        read(*top);
        ahead_ = 0;
        if (!top->why.empty()) {
            say_unread(to_.unread, top->name, top->why);
            return false;
        }
        std::vector<std::thread> threads;
        if (!top->below.empty())
            start(threads, readers);
        const bool ok = walk(std::move(top));
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
            jobs_.clear();
        }
        work_.notify_all();
        for (std::thread &t : threads)
            t.join();
        return ok;
    }

  private:
    void start(std::vector<std::thread> &threads, size_t readers)
    {
        for (size_t i = 0; i < readers; ++i) {
            try {
                threads.emplace_back([this] { reader(); });
            } catch (const std::system_error &) {
                return; // fewer readers, or this thread alone
            }
        }
    }

    // The files and errors handed on in the order of the walk on one
    // thread: each directory's entries in name order, a directory's
    // contents in the place of its name.
    bool walk(std::shared_ptr<Node> top)
    {
        struct Step {
            std::shared_ptr<Node> node;
            size_t next = 0;  // in entries
            size_t below = 0; // in below
        };
        std::vector<Step> stack;
        stack.push_back({std::move(top)});
        bool ok = true;
        while (!stack.empty()) {
            Step &s = stack.back();
            Node &n = *s.node;
            if (s.next == n.entries.size()) {
                stack.pop_back();
                continue;
            }
            const auto &[entry, kind] = n.entries[s.next++];
            if (kind != EntryKind::directory) {
                to_.add(
                    found_file(joined(n.name, entry), n.place, entry, kind));
                continue;
            }
            std::shared_ptr<Node> d = std::move(n.below[s.below++]);
            if (d == nullptr)
                continue; // not entered
            reached(*d);
            if (!d->why.empty()) {
                say_unread(to_.unread, d->name, d->why);
                ok = false;
                continue;
            }
            stack.push_back({std::move(d)});
        }
        return ok;
    }

    // d read, by this thread if no reader has taken it, and no longer
    // counted among those read ahead.
    void reached(Node &d)
    {
        int state = Node::unread;
        if (d.state.compare_exchange_strong(state, Node::taken))
            read(d);
        while ((state = d.state.load(std::memory_order_acquire)) != Node::ready)
            d.state.wait(state, std::memory_order_acquire);
        if (ahead_.fetch_sub(1) >= most_ahead) {
            const std::lock_guard lock(mutex_);
            work_.notify_all();
        }
    }

    // A reader: the directory on top of the stack read, while the walk is
    // not too far behind.
    void reader()
    {
        for (;;) {
            std::shared_ptr<Node> n = next_job();
            if (n == nullptr)
                return;
            int state = Node::unread;
            if (n->state.compare_exchange_strong(state, Node::taken))
                read(*n);
        }
    }

    // The next directory to read, or null once the walk is done.
    std::shared_ptr<Node> next_job()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            // Those the walk reached first are passed over.
            while (!jobs_.empty()) {
                std::shared_ptr<Node> n = jobs_.back().lock();
                if (n != nullptr && n->state.load() == Node::unread)
                    break;
                jobs_.pop_back();
            }
            if (done_)
                return nullptr;
            if (!jobs_.empty() && ahead_.load() < most_ahead) {
                std::shared_ptr<Node> n = jobs_.back().lock();
                jobs_.pop_back();
                if (n != nullptr)
                    return n;
                continue;
            }
            work_.wait(lock);
        }
    }

    // Reads n, taken by this thread: its entries, a directory for each
    // one below it that is entered, pushed for the readers.
    void read(Node &n)
    {
        Held dir(open(n));
        struct stat st {};
        if (dir.fd() < 0 || fstat(dir.fd(), &st) != 0) {
            finish(n, error_text(errno));
            return;
        }
        const Identity self{st.st_dev, st.st_ino};
        n.place =
            n.above != nullptr
                ? std::make_shared<const Place>(n.above->place, n.entry, self)
                : std::make_shared<const Place>(n.name, self);
        if (!read_entries(dir.fd(), n.entries)) {
            finish(n, error_text(errno));
            return;
        }
        // A directory met again below itself (a bind mount can make one).
        for (const Node *a = n.above.get(); a != nullptr; a = a->above.get())
            if (a->place->self() == self) {
                n.entries.clear();
                finish(n, loop_text);
                return;
            }
        below(n, dir);
        finish(n, {});
    }

    // The directories below n, made and pushed for the readers, the
    // first on top; n's directory kept open for them while it may be.
    void below(Node &n, Held &dir)
    {
        const size_t skip = operand_.size() + (operand_.ends_with('/') ? 0 : 1);
        std::vector<std::shared_ptr<Node>> made;
        for (const auto &[entry, kind] : n.entries) {
            if (kind != EntryKind::directory)
                continue;
            std::string path = joined(n.name, entry);
            if (to_.enter && !to_.enter(std::string_view(path).substr(skip))) {
                n.below.emplace_back();
                continue;
            }
            auto d = std::make_shared<Node>();
            d->above = n.shared_from_this();
            d->name = std::move(path);
            d->entry = entry;
            made.push_back(d);
            n.below.push_back(std::move(d));
        }
        if (made.empty())
            return;
        if (kept_.fetch_add(1) < most_kept()) {
            const std::lock_guard lock(n.mutex);
            n.dir = std::move(dir);
            n.unopened = made.size();
        } else {
            --kept_;
        }
        {
            const std::lock_guard lock(mutex_);
            jobs_.insert(jobs_.end(), made.rbegin(), made.rend());
        }
        work_.notify_all();
    }

    void finish(Node &n, std::string why)
    {
        n.why = std::move(why);
        ++ahead_;
        n.state.store(Node::ready, std::memory_order_release);
        n.state.notify_all();
    }

    // Opens n: the operand by its name, a directory below from the one
    // above it if that is kept open, or else opened again from the
    // nearest one kept above it (or from the operand).  -1 with errno set
    // when it cannot be.
    int open(Node &n)
    {
        Node *above = n.above.get();
        if (above == nullptr)
            return open_directory(n.name);
        {
            const std::lock_guard lock(above->mutex);
            if (above->dir.fd() >= 0) {
                const int fd = open_directory_at(above->dir.fd(), n.entry);
                const int err = errno;
                if (--above->unopened == 0) {
                    above->dir.reset();
                    --kept_;
                }
                errno = err;
                return fd;
            }
        }
        const Held from(open_again(*above));
        if (from.fd() < 0)
            return -1;
        return open_directory_at(from.fd(), n.entry);
    }

    // Opens n, which has been read, again from the nearest directory kept
    // open above it.
    static int open_again(const Node &n)
    {
        for (Node *a = n.above.get(); a != nullptr; a = a->above.get()) {
            const std::lock_guard lock(a->mutex);
            if (a->dir.fd() >= 0)
                return n.place->open_from(a->place.get(), a->dir.fd());
        }
        return n.place->open_from(nullptr, -1);
    }

    const std::string &operand_;
    const Handed &to_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::vector<std::weak_ptr<Node>> jobs_; // the next on top
    bool done_ = false;
    std::atomic<size_t> ahead_{0}; // read, not yet reached by the walk
    std::atomic<size_t> kept_{0};  // directories kept open for those below
};

} // namespace

bool collect_threaded(const std::string &operand, const Handed &to,
                      size_t readers)
{
    Walk walk(operand, to);
    return walk.run(readers);
}

} // namespace dirwarp::tool::search
