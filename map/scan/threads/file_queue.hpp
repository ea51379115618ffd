// SPDX-License-Identifier: ISC
//
// file_queue.hpp - the files to search, from the walk to the threads, each
// numbered in the walk's order for the output.

#ifndef DIRWARP_TOOL_SCAN_FILE_QUEUE_HPP
#define DIRWARP_TOOL_SCAN_FILE_QUEUE_HPP

#include "search/walk/walk.hpp"

#include <condition_variable>
#include <cstddef>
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
// order.  Once threads take from it, the walk waits while many files are
// pending, so that what they take (their names) stays within bounds.
class FileQueue {
  public:
    // Moves the files of batch in, leaving it empty; waits for room once
    // bounded.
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
    // threads meet less often at the lock, and the files that follow in the
    // same directory with them.  searching tells whether the caller was
    // searching files until now (it is set when it takes some).  False once
    // every file is taken, no more will come and no thread searching one
    // may post tasks any more.
    bool take(size_t &k, std::vector<search::File> &files, Task *&task,
              bool &searching, size_t threads);

  private:
    static constexpr size_t most = 1024;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable room_;
    std::deque<search::File> pending_;
    std::deque<Task *> tasks_;
    size_t searching_ = 0; // threads with files taken and not done
    size_t taken_ = 0;
    size_t takers_waiting_ = 0;
    size_t walk_waiting_ = 0;
    bool closed_ = false;
    bool bounded_ = false;
};

} // namespace dirwarp::tool::scan

#endif
