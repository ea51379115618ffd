// SPDX-License-Identifier: ISC
//
// file_queue.cpp - the files handed from the walk to the threads.

#include "scan/threads/file_queue.hpp"

#include <algorithm>
#include <utility>

namespace dirwarp::tool::scan {

using search::File;

FileQueue::FileQueue() : ring_(most)
{
}

void FileQueue::put(std::vector<File> &batch)
{
    size_t p = published_.load();
    for (File &f : batch) {
        if (!bounded_ && p - taken_.load() == ring_.size()) {
            // No other thread takes yet: the ring grows instead.
            std::vector<Slot> wider(2 * ring_.size());
            for (size_t i = taken_.load(); i < p; ++i) {
                Slot &s = wider[i % wider.size()];
                s.file = std::move(ring_[i % ring_.size()].file);
                s.full = true;
            }
            ring_.swap(wider);
        }
        Slot &s = ring_[p % ring_.size()];
        if (s.full.load()) {
            // Full: what is filled taken first.
            published_.store(p);
            wake(false);
            walk_waiting_.store(true);
            while (s.full.load())
                s.full.wait(true);
            walk_waiting_.store(false);
        }
        s.file = std::move(f);
        s.full.store(true);
        ++p;
    }
    batch.clear();
    published_.store(p);
    // One thread woken: it wakes the next if files are left when it has
    // taken its own, so that the walk does not pay for every wake-up.
    wake(false);
}

void FileQueue::bound()
{
    bounded_ = true;
}

void FileQueue::close()
{
    closed_.store(true);
    wake(true);
}

void FileQueue::post(const std::vector<Task *> &tasks)
{
    {
        const std::lock_guard lock(mutex_);
        tasks_.insert(tasks_.end(), tasks.begin(), tasks.end());
        tasks_waiting_ += tasks.size();
    }
    wake(true);
}

Task *FileQueue::task()
{
    if (tasks_waiting_.load() == 0)
        return nullptr;
    const std::lock_guard lock(mutex_);
    if (tasks_.empty())
        return nullptr;
    Task *t = tasks_.front();
    tasks_.pop_front();
    --tasks_waiting_;
    return t;
}

void FileQueue::copy_out(size_t i, File &to)
{
    Slot &s = ring_[i % ring_.size()];
    to = s.file;
    s.full.store(false);
    if (walk_waiting_.load())
        s.full.notify_one();
}

bool FileQueue::over() const
{
    return closed_.load() && taken_.load() == published_.load() &&
           searching_.load() == 0 && tasks_waiting_.load() == 0;
}

void FileQueue::wake(bool all)
{
    if (sleepers_.load() == 0)
        return;
    {
        const std::lock_guard lock(sleep_mutex_);
        ++epoch_;
    }
    if (all)
        awake_.notify_all();
    else
        awake_.notify_one();
}

void FileQueue::sleep()
{
    std::unique_lock lock(sleep_mutex_);
    ++sleepers_;
    const uint64_t seen = epoch_;
    // Work put before the count of sleepers moved on is seen here; what is
    // put after it wakes this thread (a thread that spins instead takes
    // the processor from the walk it waits for).
    awake_.wait(lock, [&] {
        return epoch_ != seen || tasks_waiting_.load() > 0 ||
               taken_.load() < published_.load() || over();
    });
    --sleepers_;
}

bool FileQueue::take(size_t &k, std::vector<File> &files, Task *&task,
                     bool &searching, size_t threads)
{
    // The last thread searching, once every file is taken: those waiting
    // for tasks it might have posted may end.
    if (searching) {
        searching = false;
        if (--searching_ == 0 && over())
            wake(true);
    }
    task = nullptr;
    for (;;) {
        if ((task = this->task()) != nullptr) {
            files.clear();
            return true;
        }
        size_t first = taken_.load();
        const size_t end = published_.load();
        if (first < end) {
            // Several files a take while many wait, one at a time near the
            // end, so that the last large files go to threads of their
            // own.  A take is not stretched to the end of a directory: its
            // large files would then be searched one after another by one
            // thread.
            const size_t n =
                std::clamp<size_t>((end - first) / (4 * threads), 1, 16);
            // Counted as searching before the files are taken, so that no
            // thread ends while this one may still post tasks.
            ++searching_;
            if (taken_.compare_exchange_weak(first, first + n)) {
                files.resize(n);
                for (size_t i = 0; i < n; ++i)
                    copy_out(first + i, files[i]);
                k = first;
                searching = true;
                if (first + n < end)
                    wake(false);
                return true;
            }
            if (--searching_ == 0 && over())
                wake(true);
            continue;
        }
        if (over()) {
            files.clear();
            return false;
        }
        sleep();
    }
}

} // namespace dirwarp::tool::scan
