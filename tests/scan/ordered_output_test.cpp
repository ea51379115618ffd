// SPDX-License-Identifier: ISC
//
// ordered_output_test.cpp - reports of files done by several threads come
// out in the files' order, whatever order the threads finish in and
// whatever the reports' sizes; a failed write is kept.

#include "scan/threads/ordered_output.hpp"

#include "capture.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using dirwarp::tool::scan::OrderedOutput;
using dirwarp::tool::scan::Pending;

// The report of file k: size bytes that tell k and where in it they are.
std::string report(size_t k, size_t size)
{
    std::string r;
    while (r.size() < size)
        r += "file " + std::to_string(k) + " at " + std::to_string(r.size()) +
             "\n";
    r.resize(size);
    return r;
}

// Files finished in the order given, each by a thread of its own that
// waits for the one before it in that order to have returned; a file's
// report is handed over in parts of part bytes, then done.
class Finishing {
  public:
    explicit Finishing(std::vector<size_t> order) : order_(std::move(order)) {}

    std::string run(const std::vector<size_t> &sizes, size_t part)
    {
        StdoutCapture capture;
        std::vector<std::thread> threads;
        for (size_t turn = 0; turn < order_.size(); ++turn)
            threads.emplace_back([&, turn] {
                const size_t k = order_[turn];
                wait_for(turn);
                finish(k, report(k, sizes[k]), part);
                passed(turn);
            });
        for (std::thread &t : threads)
            t.join();
        return capture.taken();
    }
    OrderedOutput out;

  private:
    void finish(size_t k, const std::string &whole, size_t part)
    {
        Pending text;
        for (size_t at = 0; at < whole.size(); at += part) {
            text.text += whole.substr(at, part);
            out.part(k, text);
        }
        out.done(k, text);
    }
    void wait_for(size_t turn)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return returned_ == turn; });
    }
    void passed(size_t turn)
    {
        const std::lock_guard lock(mutex_);
        returned_ = turn + 1;
        changed_.notify_all();
    }

    std::vector<size_t> order_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t returned_ = 0;
};

std::string in_order(const std::vector<size_t> &sizes)
{
    std::string all;
    for (size_t k = 0; k < sizes.size(); ++k)
        all += report(k, sizes[k]);
    return all;
}

TEST(OrderedOutput, InFileOrderWhateverOrderFilesFinish)
{
    const std::vector<size_t> sizes = {30, 0, 70000, 5, 200000, 1, 0, 65536};
    for (const std::vector<size_t> &order :
         std::vector<std::vector<size_t>>{{0, 1, 2, 3, 4, 5, 6, 7},
                                          {7, 6, 5, 4, 3, 2, 1, 0},
                                          {3, 1, 7, 5, 0, 2, 6, 4},
                                          {1, 2, 3, 4, 5, 6, 7, 0}}) {
        Finishing f(order);
        const std::string written = f.run(sizes, 1000);
        EXPECT_EQ(written, in_order(sizes))
            << "finished in order " << order[0] << ", " << order[1] << "...";
        EXPECT_EQ(f.out.error(), 0);
    }
}

// A report too large to keep in memory, and finished reports that
// together pass what may be kept, go to the spill file and still come out
// in order; the last file, small, is kept before the first is done.
TEST(OrderedOutput, ReportsTooLargeToKeepComeOutInOrder)
{
    OrderedOutput out;
    const std::vector<size_t> sizes = {
        10, 5 << 20, 3 << 20, 3 << 20, 3 << 20, 3 << 20, 3 << 20, 3 << 20, 100};
    std::promise<void> last_kept;
    const std::future<void> kept = last_kept.get_future();
    StdoutCapture capture;
    std::vector<std::thread> threads;
    for (size_t k = sizes.size(); k-- > 1;)
        threads.emplace_back([&, k] {
            const std::string whole = report(k, sizes[k]);
            Pending text;
            for (size_t at = 0; at < whole.size(); at += 1 << 16) {
                text.text += whole.substr(at, 1 << 16);
                out.part(k, text);
            }
            out.done(k, text);
            if (k == sizes.size() - 1)
                last_kept.set_value();
        });
    kept.wait();
    Pending first;
    first.text = report(0, sizes[0]);
    out.done(0, first);
    for (std::thread &t : threads)
        t.join();
    const std::string written = capture.taken();
    EXPECT_EQ(written.size(), in_order(sizes).size());
    EXPECT_TRUE(written == in_order(sizes)) << "not in file order";
    EXPECT_EQ(out.error(), 0);
}

// What a file's thread hands over: text for standard output, or a line
// for standard error.
struct Piece {
    bool err;
    std::string bytes;
};

// Every file but the first is done, each by its thread, and those threads
// have all returned before the first file is: none of them waited for its
// turn (one that did would wait for ever).  Standard error is the same
// file as standard output, so the lines of both must interleave as the
// files said them.
std::string done_before_the_first(const std::vector<std::vector<Piece>> &files)
{
    OrderedOutput out;
    const auto hand_over = [&](size_t k) {
        Pending p;
        for (const Piece &piece : files[k]) {
            if (piece.err) {
                out.say(k, p, piece.bytes);
                continue;
            }
            for (size_t at = 0; at < piece.bytes.size(); at += 1 << 16) {
                p.text += piece.bytes.substr(at, 1 << 16);
                out.part(k, p);
            }
        }
        out.done(k, p);
    };
    StdoutCapture capture;
    const int saved = dup(2);
    dup2(1, 2);
    std::vector<std::thread> threads;
    for (size_t k = 1; k < files.size(); ++k)
        threads.emplace_back(hand_over, k);
    for (std::thread &t : threads)
        t.join();
    hand_over(0);
    dup2(saved, 2);
    close(saved);
    return capture.taken();
}

TEST(OrderedOutput, NoThreadWaitsForTheTurnAndErrorsStayInPlace)
{
    struct Case {
        const char *name;
        size_t files;
        size_t size;     // of each text piece
        size_t err_each; // a line for standard error in every err_each-th file
    };
    for (const Case &c : {
             Case{"small reports with errors", 20, 1000, 1},
             Case{"reports spilled, errors between their parts", 8, 3 << 19, 2},
             Case{"many files, most empty", 3000, 0, 7},
         }) {
        std::vector<std::vector<Piece>> files(c.files);
        std::string expected;
        for (size_t k = 0; k < c.files; ++k) {
            files[k].push_back({false, report(k, c.size)});
            if (k % c.err_each == 0)
                files[k].push_back(
                    {true, "error of file " + std::to_string(k) + "\n"});
            files[k].push_back({false, report(k, c.size / 2)});
            for (const Piece &piece : files[k])
                expected += piece.bytes;
        }
        const std::string written = done_before_the_first(files);
        EXPECT_EQ(written.size(), expected.size()) << c.name;
        EXPECT_TRUE(written == expected) << c.name << ": not in file order";
    }
}

// The first failed write is kept; nothing is written after it, and the
// turn still passes, so no thread waits for ever.
TEST(OrderedOutput, AFailedWriteIsKeptAndTheTurnPasses)
{
    OrderedOutput out;
    {
        const StdoutCapture full("/dev/full");
        std::vector<std::thread> threads;
        for (size_t k = 0; k < 4; ++k)
            threads.emplace_back([&, k] {
                Pending text;
                text.text = report(k, 100000);
                out.part(k, text);
                out.done(k, text);
            });
        for (std::thread &t : threads)
            t.join();
    }
    EXPECT_EQ(out.error(), ENOSPC);
}

} // namespace
