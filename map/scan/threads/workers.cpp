// SPDX-License-Identifier: ISC
//
// workers.cpp - files found by the walk and searched by a pool of threads
// meanwhile.

#include "scan/threads/workers.hpp"

#include "scan/file_search.hpp"
#include "scan/select/selected_files.hpp"
#include "search/walk/walk.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <sched.h>

namespace dirwarp::tool::scan {

using search::File;

namespace {

void worker(Scan &scan)
{
    size_t k = 0;
    search::FileOpener opener;
    std::vector<char> buffer;
    std::vector<File> files;
    Task *task = nullptr;
    bool searching = false;
    // Once output fails, the files left are passed over, each still done
    // so that no thread waits for its turn for ever.
    while (scan.files.take(k, files, task, searching, scan.threads)) {
        if (task != nullptr)
            task->run(buffer);
        for (const File &f : files) {
            if (!f.unread.empty()) {
                Pending p;
                scan.output.say(k, p, f.unread);
                scan.output.done(k, p);
            } else if (scan.output.error() == 0) {
                scan_file(scan, k, f, opener, buffer);
            } else {
                Pending none;
                scan.output.done(k, none);
            }
            ++k;
        }
    }
}

// The threads besides this one, started as files come; a thread that
// cannot be started leaves fewer.
class Pool {
  public:
    explicit Pool(Scan &scan) : scan_(scan) {}

    // batch handed to the threads, as many as there may be started first.
    void hand_on(std::vector<File> &batch)
    {
        scan_.files.put(batch);
        while (more_ && threads_.size() + 1 < scan_.threads) {
            try {
                threads_.emplace_back(worker, std::ref(scan_));
                scan_.files.bound();
            } catch (const std::system_error &) {
                more_ = false;
            }
        }
    }

    void join()
    {
        for (std::thread &t : threads_)
            t.join();
    }

  private:
    Scan &scan_;
    std::vector<std::thread> threads_;
    bool more_ = true;
};

} // namespace

size_t thread_count()
{
    // The processors the process may run on (taskset, a container's
    // cpuset), not those of the machine: more threads than that only take
    // turns.
    cpu_set_t set;
    CPU_ZERO(&set);
    const int cpus =
        sched_getaffinity(0, sizeof set, &set) == 0
            ? CPU_COUNT(&set)
            : static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp<size_t>(static_cast<size_t>(std::max(cpus, 1)), 1, 16);
}

namespace {

// The threads that read directories ahead of the walk: a few, since the
// walk is the tree's critical path only while the threads searching
// wait for files; none when one thread searches.
size_t walk_readers(size_t threads)
{
    return std::min<size_t>(threads - 1, 3);
}

} // namespace

Walked search_all(Scan &scan, std::span<char *const> operands)
{
    Pool pool(scan);
    Walked walked;
    std::vector<File> batch;
    const auto add = [&](File f) {
        ++walked.files;
        batch.push_back(std::move(f));
        // The first file at once, then in batches.
        if (walked.files == 1 || batch.size() == 64)
            pool.hand_on(batch);
    };
    walked.complete = select::collect_selected(
        scan.options.selection, scan.options.recursive, operands,
        {scan.options.files_from, scan.options.null ? '\0' : '\n'}, add,
        walk_readers(scan.threads));
    pool.hand_on(batch);
    scan.files.close();
    worker(scan);
    pool.join();
    return walked;
}

} // namespace dirwarp::tool::scan
