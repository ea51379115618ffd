// SPDX-License-Identifier: ISC
//
// file_queue.hpp - the files to search, from the walk to the threads, each
// numbered in the walk's order for the output.

#ifndef DIRWARP_TOOL_SCAN_FILE_QUEUE_HPP
#define DIRWARP_TOOL_SCAN_FILE_QUEUE_HPP

#include "search/walk/walk.hpp"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace dirwarp::tool::scan {

// Work besides whole files, put before them: a part of a large file that
// a thread splits among the others.
class Task {
  public:
    // buffer is the block of the thread that runs it.
    virtual void run(std::vector<char> &buffer) = 0;

  protected:
    Task() = default;
    Task(const Task &) = default;
    Task &operator=(const Task &) = default;
    ~Task() = default;
};

// The walk puts files in a batch at a time (a wake-up for each file would
// cost more than a small file's search), and the threads take them in
// order.  Files pass through a ring of slots without a lock: the walk
// fills slots and publishes how far it has filled, a thread takes files
// by moving the count of those taken on, so that neither waits for the
// other while files are pending (a lock taken for each file, by every
// thread and the walk, made them queue behind each other).  Once threads
// take from it, the walk waits while the ring is full, so that what they
// take (their names) stays within bounds.
class FileQueue {
  public:
    FileQueue();

    // Moves the files of batch in, leaving it empty; waits for room once
    // bounded.  By one thread, the walk.
    void put(std::vector<search::File> &batch);

    // Other threads take files too: the walk may wait for them.
    void bound();

    // No more files will come.
    void close();

    // Tasks to run before any file, by whichever threads come first.
    void post(const std::vector<Task *> &tasks);

    // A task posted, or null when none waits.
    Task *task();

    // The next work: a task into task, or else the next files into files,
    // numbered from k on: a few at once when many wait, so that the
    // threads meet less often, and the files that follow in the same
    // directory with them.  searching tells whether the caller was
    // searching files until now (it is set when it takes some).  False once
    // every file is taken, no more will come and no thread searching one
    // may post tasks any more.
    bool take(size_t &k, std::vector<search::File> &files, Task *&task,
              bool &searching, size_t threads);

  private:
    struct Slot {
        search::File file;
        std::atomic<bool> full{false};
    };
    static constexpr size_t most = 1024;

    // Slot i's file copied to to, the slot given back to the walk.  Copied
    // rather than moved, so that the name's memory is given back by the
    // walk that made it, and each thread's own is used again: a name
    // freed by another thread waits for the lock of the walk's heap.
    void copy_out(size_t i, search::File &to);
    // Whether a thread that finds nothing to take may end.
    [[nodiscard]] bool over() const;
    // Wakes one thread waiting to take, or all.
    void wake(bool all);
    // Waits until wake() is called or work comes.
    void sleep();

    std::vector<Slot> ring_;
    std::atomic<size_t> published_{0}; // files the walk has put
    std::atomic<size_t> taken_{0};     // files taken
    std::atomic<size_t> searching_{0}; // threads with files taken and not done
    std::atomic<size_t> sleepers_{0};
    std::mutex sleep_mutex_;
    std::condition_variable awake_;
    uint64_t epoch_ = 0; // moved on by each wake()
    std::atomic<bool> closed_{false};
    std::atomic<bool> walk_waiting_{false};
    bool bounded_ = false; // the walk's own

    std::mutex mutex_; // tasks_ alone
    std::deque<Task *> tasks_;
    std::atomic<size_t> tasks_waiting_{0};
};

} // namespace dirwarp::tool::scan

#endif
