// SPDX-License-Identifier: ISC
//
// scan.cpp - dirwarp-map scan [-r] PATH...: every occurrence of a source
// prefix in the files, one line each, the files searched by as many
// threads as the machine has cores.

#include "fatal.hpp"
#include "file_name.hpp"
#include "ordered_output.hpp"
#include "search.hpp"
#include "search_start.hpp"
#include "verbs.hpp"
#include "walk.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What ends the report line of a hit of each element: the element and its
// key in double quotes.
std::vector<std::string> line_ends(const dirwarp::map &map)
{
    std::vector<std::string> ends(map.size() + 1);
    for (size_t i = 1; i <= map.size(); ++i) {
        ends[i] = ": element " + std::to_string(i) + " " +
                  dirwarp::quote(key_of(map.at(i).source)) + "\n";
    }
    return ends;
}

struct Hit {
    uint64_t offset; // from 0
    uint64_t line;   // from 1
    uint64_t column; // from 1, in bytes
    size_t element;
};

// The files to search, put in by the walk as it goes and taken by the
// threads in the walk's order, which numbers them for the output.
class Queue {
  public:
    void put(File f)
    {
        {
            const std::lock_guard lock(mutex_);
            pending_.push_back(std::move(f));
        }
        ready_.notify_one();
    }

    // No more files will come.
    void close()
    {
        {
            const std::lock_guard lock(mutex_);
            closed_ = true;
        }
        ready_.notify_all();
    }

    // The next file and its number; false once every file is taken and no
    // more will come.
    bool take(size_t &k, File &f)
    {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !pending_.empty() || closed_; });
        if (pending_.empty())
            return false;
        f = std::move(pending_.front());
        pending_.pop_front();
        k = taken_++;
        return true;
    }

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<File> pending_;
    size_t taken_ = 0;
    bool closed_ = false;
};

// What scan shares among its threads.
struct Scan {
    Scan(const Occurrences &k, std::vector<std::string> q)
        : keys(k), line_end(std::move(q))
    {
    }

    const Occurrences &keys;
    const std::vector<std::string> line_end;
    Queue files;
    OrderedOutput output;
    std::atomic<bool> found{false};
    std::atomic<bool> failed{false};
};

// Whether the bytes of fd from offset to its end hold a NUL byte; false
// also when they cannot be read from there (not a regular file).
bool rest_holds_nul(int fd, uint64_t offset, std::vector<char> &block)
{
    block.resize(size_t{1} << 18);
    for (;;) {
        const ssize_t n =
            pread(fd, block.data(), block.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        if (memchr(block.data(), '\0', static_cast<size_t>(n)) != nullptr)
            return true;
        offset += static_cast<uint64_t>(n);
    }
}

// The newlines in bytes, counted in one sweep rather than a search per
// line (lines are short): byte counters over runs of 255 bytes, a loop the
// compiler turns into vector instructions.
size_t newlines(std::string_view bytes)
{
    size_t total = 0;
    const char *p = bytes.data();
    for (size_t left = bytes.size(); left > 0;) {
        const size_t run = std::min<size_t>(left, 255);
        uint8_t n = 0;
        for (size_t i = 0; i < run; ++i)
            n = static_cast<uint8_t>(n + (p[i] == '\n'));
        total += n;
        p += run;
        left -= run;
    }
    return total;
}

// The report of one file.  Whether a file is text (hits by line and
// column) or binary (by offset) is known once a NUL byte is seen or the
// end is reached; hits until then are held, and when many are, the rest
// of the file is looked through for a NUL at once.
class Report final : public Sink {
  public:
    Report(Scan &scan, size_t k, const File &f, int fd,
           std::vector<char> &block)
        : scan_(scan), k_(k), fd_(fd), block_(block), name_(shown_name(f.name))
    {
    }

    void read(std::string_view bytes) override
    {
        if (!decided_ && memchr(bytes.data(), '\0', bytes.size()) != nullptr)
            decide(true);
    }

    void plain(std::string_view bytes) override { advance(bytes); }

    void found(std::string_view bytes, size_t element) override
    {
        const Hit hit{offset_, line_, offset_ - line_start_ + 1, element};
        if (decided_) {
            put(hit);
        } else {
            held_.push_back(hit);
            if (held_.size() >= held_limit)
                decide(rest_holds_nul(fd_, offset_, block_));
        }
        advance(bytes);
    }

    // The end of the file, or of what could be read of it.
    void finish()
    {
        if (!decided_)
            decide(false);
        scan_.output.done(k_, text_);
    }

  private:
    static constexpr size_t held_limit = 4096;

    void advance(std::string_view bytes)
    {
        const size_t lines = newlines(bytes);
        if (lines > 0) {
            line_ += lines;
            const auto *last = static_cast<const char *>(
                memrchr(bytes.data(), '\n', bytes.size()));
            line_start_ =
                offset_ + static_cast<uint64_t>(last - bytes.data()) + 1;
        }
        offset_ += bytes.size();
    }

    void decide(bool binary)
    {
        binary_ = binary;
        decided_ = true;
        for (const Hit &h : held_)
            put(h);
        held_.clear();
    }

    void put(const Hit &h)
    {
        scan_.found = true;
        text_ += name_;
        if (binary_) {
            text_ += ":@";
            append_number(h.offset);
        } else {
            text_ += ':';
            append_number(h.line);
            text_ += ':';
            append_number(h.column);
        }
        text_ += scan_.line_end[h.element];
        scan_.output.part(k_, text_);
    }

    void append_number(uint64_t n)
    {
        char digits[24];
        auto *const end = std::to_chars(digits, digits + sizeof digits, n).ptr;
        text_.append(digits, end);
    }

    Scan &scan_;
    size_t k_;
    int fd_;
    std::vector<char> &block_;
    std::string name_;
    std::string text_; // the report not yet written
    std::vector<Hit> held_;
    uint64_t offset_ = 0;
    uint64_t line_ = 1;
    uint64_t line_start_ = 0;
    bool binary_ = false;
    bool decided_ = false;
};

void fail(Scan &scan, const File &f, int err)
{
    fprintf(stderr, "%s: %s\n", shown_name(f.name).c_str(), strerror(err));
    scan.failed = true;
}

void scan_file(Scan &scan, size_t k, const File &f, std::vector<char> &buffer,
               std::vector<char> &block)
{
    // A file found in a directory that has since become a symbolic link or
    // a special file is passed over as the walk would have: never followed,
    // never waited on.
    const int fd =
        open(f.name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC |
                                 (f.walked ? O_NOFOLLOW | O_NONBLOCK : 0));
    struct stat st {};
    const bool passed_over =
        f.walked &&
        (fd < 0 ? errno == ELOOP : fstat(fd, &st) == 0 && !S_ISREG(st.st_mode));
    if (fd < 0 || passed_over) {
        if (!passed_over)
            fail(scan, f, errno);
        if (fd >= 0)
            close(fd);
        std::string none;
        scan.output.done(k, none);
        return;
    }
    Report report(scan, k, f, fd, block);
    const int err = search(fd, scan.keys, report, buffer);
    report.finish();
    if (err != 0)
        fail(scan, f, err);
    close(fd);
}

void worker(Scan &scan)
{
    std::vector<char> buffer;
    std::vector<char> block;
    size_t k = 0;
    // Once output fails, the files left are taken and passed over.
    for (File f; scan.files.take(k, f);)
        if (scan.output.error() == 0)
            scan_file(scan, k, f, buffer, block);
}

} // namespace

int scan_verb(int argc, char **argv, Output & /*out*/)
{
    set_failure_status(2); // 1 says something was found
    int first = 0;
    bool recursive = false;
    if (first < argc && std::string_view(argv[first]) == "-r") {
        recursive = true;
        ++first;
    }
    const int operands = first_operand(argc, argv, first);
    if (operands < 0)
        return usage_error("unknown option '" + std::string(argv[first]) +
                           "' for scan");
    if (operands == argc)
        return usage_error("scan needs at least one PATH");
    first = operands;
    const auto sought = sought_from_environ();
    if (!sought)
        return 2;
    Scan scan(sought->keys, line_ends(sought->map));
    // Each thread holds a few megabytes of blocks and report: at most
    // sixteen of them keep the whole within 64 MiB on any machine.  The
    // threads search while the walk goes on, one more for each file found
    // until there are as many as cores; this one joins them after the walk.
    const size_t threads =
        std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 16);
    std::vector<std::thread> pool;
    size_t found = 0;
    const auto add = [&](File f) {
        scan.files.put(std::move(f));
        if (++found > pool.size() && pool.size() + 1 < threads)
            pool.emplace_back(worker, std::ref(scan));
    };
    bool walked = true;
    for (int i = first; i < argc; ++i)
        walked = collect(argv[i], recursive, add) && walked;
    scan.files.close();
    worker(scan);
    for (std::thread &t : pool)
        t.join();
    if (const int err = scan.output.error(); err != 0) {
        // Status 1 would say that something was found.
        errno = err;
        perror("failed to write to stdout");
        return 2;
    }
    if (scan.failed || !walked)
        return 2;
    return scan.found ? 1 : 0;
}
