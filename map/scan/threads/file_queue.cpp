// SPDX-License-Identifier: ISC
//
// file_queue.cpp - the files handed from the walk to the threads.

#include "scan/threads/file_queue.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace dirwarp::tool::scan {

using search::File;

void FileQueue::put(std::vector<File> &batch)
{
    std::unique_lock lock(mutex_);
    ++walk_waiting_;
    room_.wait(lock, [&] { return !bounded_ || pending_.size() < most; });
    --walk_waiting_;
    std::move(batch.begin(), batch.end(), std::back_inserter(pending_));
    batch.clear();
    const bool wake = takers_waiting_ > 0;
    lock.unlock();
    // One thread woken: it wakes the next if files are left when it has
    // taken its own, so that the walk does not pay for every wake-up.
    if (wake)
        ready_.notify_one();
}

void FileQueue::bound()
{
    const std::lock_guard lock(mutex_);
    bounded_ = true;
}

void FileQueue::close()
{
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
    }
    ready_.notify_all();
}

void FileQueue::post(const std::vector<Task *> &tasks)
{
    std::unique_lock lock(mutex_);
    tasks_.insert(tasks_.end(), tasks.begin(), tasks.end());
    const bool wake = takers_waiting_ > 0;
    lock.unlock();
    if (wake)
        ready_.notify_all();
}

Task *FileQueue::task()
{
    const std::lock_guard lock(mutex_);
    if (tasks_.empty())
        return nullptr;
    Task *t = tasks_.front();
    tasks_.pop_front();
    return t;
}

bool FileQueue::take(size_t &k, std::vector<File> &files, Task *&task,
                     bool &searching, size_t threads)
{
    std::unique_lock lock(mutex_);
    if (searching) {
        searching = false;
        --searching_;
        // The last thread searching, once every file is taken: those
        // waiting for tasks it might have posted may end.
        if (searching_ == 0 && closed_ && pending_.empty())
            ready_.notify_all();
    }
    ++takers_waiting_;
    ready_.wait(lock, [&] {
        return !tasks_.empty() || !pending_.empty() ||
               (closed_ && searching_ == 0);
    });
    --takers_waiting_;
    files.clear();
    task = nullptr;
    if (!tasks_.empty()) {
        task = tasks_.front();
        tasks_.pop_front();
        return true;
    }
    if (pending_.empty())
        return false;
    // Several files a take while many wait, one at a time near the end, so
    // that the last large files go to threads of their own.  A take is not
    // stretched to the end of a directory: its large files would then be
    // searched one after another by one thread.
    const size_t n = std::clamp<size_t>(pending_.size() / (4 * threads), 1, 16);
    for (size_t i = 0; i < n; ++i) {
        files.push_back(std::move(pending_.front()));
        pending_.pop_front();
    }
    k = taken_;
    taken_ += n;
    searching = true;
    ++searching_;
    const bool wake = walk_waiting_ > 0 && pending_.size() < most;
    const bool more = takers_waiting_ > 0 && !pending_.empty();
    lock.unlock();
    if (wake)
        room_.notify_one();
    if (more)
        ready_.notify_one();
    return true;
}

} // namespace dirwarp::tool::scan
