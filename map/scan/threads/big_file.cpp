// SPDX-License-Identifier: ISC
//
// big_file.cpp - a large file searched in parts that begin after a
// newline.  A path never spans a newline (no source prefix holds one, and
// a name ends at one), and the lead is open after one, so each part finds
// what the search of the whole file finds in it; what a part cannot know
// alone, the line it begins at and whether the file holds a NUL byte
// anywhere (text or data), is counted first by a quick pass over every
// part.

#include "scan/threads/big_file.hpp"

#include "scan/examine/plain_bytes.hpp"
#include "scan/examine/unpacker.hpp"
#include "scan/report/line_reporter.hpp"
#include "scan/unpack/unpackers.hpp"
#include "search/search.hpp"
#include "search/source.hpp"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace dirwarp::tool::scan {

using examine::Collector;
using examine::Examiner;
using search::Chain;
using search::Finding;
using search::ScanError;
using search::Sink;

namespace {

// Files from this size on are split, in parts of about part_size: enough
// parts for every thread, few enough that a part's start costs nothing.
constexpr uint64_t split_from = uint64_t{32} << 20;
constexpr uint64_t part_size = uint64_t{4} << 20;
// A part begins after the first newline from its nominal start, looked
// for this far; a boundary without one is dropped (the parts beside it
// joined).
constexpr size_t newline_window = size_t{1} << 16;
constexpr size_t newline_most = size_t{1} << 20;
// A part's report larger than this goes to the spill file, and so do
// those of finished parts behind others once they hold kept_most.
constexpr size_t part_kept = size_t{1} << 18;
constexpr size_t kept_most = size_t{2} << 20;

ssize_t pread_retried(int fd, char *data, size_t size, uint64_t at)
{
    for (;;) {
        const ssize_t n = pread(fd, data, size, static_cast<off_t>(at));
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

// The bytes of fd in [from, to), or from from to the end when to is
// none, read with pread so that the parts of one descriptor are read at
// once.
class PartSource final : public search::Source {
  public:
    PartSource(int fd, uint64_t from, std::optional<uint64_t> to)
        : fd_(fd), at_(from), to_(to)
    {
    }
    ssize_t read(char *data, size_t size) override
    {
        if (to_)
            size = std::min<uint64_t>(size, *to_ - at_);
        if (size == 0)
            return 0;
        const ssize_t n = pread_retried(fd_, data, size, at_);
        if (n < 0) {
            errno_ = errno;
            return -1;
        }
        at_ += static_cast<uint64_t>(n);
        return n;
    }
    [[nodiscard]] std::string message() const override
    {
        return search::error_text(errno_);
    }

  private:
    int fd_;
    uint64_t at_;
    std::optional<uint64_t> to_;
    int errno_ = 0;
};

// The findings of a part, as plain_bytes finds them in a whole file, its
// line and offset counted from where the part begins.
class PartBytes final : public Sink {
  public:
    PartBytes(Examiner &e, const Chain &chain, bool binary, uint64_t start,
              uint64_t line)
        : e_(e), chain_(chain), offset_(start), line_(line), line_start_(start),
          binary_(binary)
    {
    }

    void read(std::string_view /*bytes*/) override {}
    void plain(std::string_view bytes) override { advance(bytes); }
    void name(std::string_view text) override { name_ = text; }
    void found(std::string_view bytes, size_t element) override
    {
        Finding f;
        f.path = chain_;
        f.offset = offset_;
        if (!binary_) {
            f.line = line_;
            f.column = offset_ - line_start_ + 1;
        }
        f.element = element;
        f.text = name_;
        f.kind = binary_ ? search::Kind::data : search::Kind::text;
        e_.describe(f);
        e_.finding(std::move(f));
        advance(bytes);
    }

  private:
    void advance(std::string_view bytes)
    {
        if (!binary_)
            examine::pass_lines(bytes, offset_, line_, line_start_);
        offset_ += bytes.size();
    }

    Examiner &e_;
    const Chain &chain_;
    std::string_view name_;
    uint64_t offset_;
    uint64_t line_;
    uint64_t line_start_;
    bool binary_;
};

// What the parts of one file hold and have found.
struct Part {
    // The quick pass.
    uint64_t newlines = 0;
    bool nul = false;
    int err = 0;
    // The search.
    Pending out;
    uint64_t findings = 0;
    std::optional<std::string> failure;
    bool finished = false;
};

class Job;

class PartTask final : public Task {
  public:
    PartTask(Job &job, size_t i) : job_(job), i_(i) {}
    void run(std::vector<char> &buffer) override;

  private:
    Job &job_;
    size_t i_;
};

// A part's findings written in the file's form, to the part's report.
class PartReport final : public Collector {
  public:
    PartReport(Scan &scan, size_t k, Part &part)
        : scan_(scan), part_(part), report_(scan.reporter.begin_file(k, {}))
    {
    }
    void finding(Finding &&f) override
    {
        ++part_.findings;
        report_->finding(std::move(f), report::State::none, part_.out.text);
        if (part_.out.text.size() >= part_kept)
            scan_.output.put_aside(part_.out);
    }
    void error(ScanError && /*e*/) override {}
    void note(const Chain & /*chain*/, std::string /*text*/) override {}
    void member() override {}

  private:
    Scan &scan_;
    Part &part_;
    std::unique_ptr<report::FileReport> report_;
};

class Job {
  public:
    Job(Scan &scan, size_t k, int fd, const Chain &chain, Pending &pending,
        std::vector<uint64_t> starts)
        : scan_(scan), k_(k), fd_(fd), chain_(chain), pending_(pending),
          starts_(std::move(starts)), parts_(starts_.size())
    {
        for (size_t i = 0; i < starts_.size(); ++i)
            tasks_.emplace_back(*this, i);
    }

    // The quick pass over every part; false when a part could not be read
    // (the file is then searched whole, which says so in its place).
    bool count(std::vector<char> &buffer)
    {
        run_all(parts_.size(), buffer);
        uint64_t line = 1;
        for (const Part &p : parts_) {
            if (p.err != 0)
                return false;
            binary_ = binary_ || p.nul;
            lines_.push_back(line);
            line += p.newlines;
        }
        return true;
    }

    // The search: at most window parts ahead of the first not yet handed
    // on are posted, so that what the parts found waits in memory within
    // bounds while the output is written.
    PartsRead search(std::vector<char> &buffer)
    {
        searching_ = true;
        window_ = scan_.threads + 2;
        run_all(window_, buffer);
        PartsRead read{.split = true};
        for (const Part &p : parts_) {
            read.findings += p.findings;
            if (p.failure) {
                read.failure = p.failure;
                break;
            }
        }
        return read;
    }

    void run(size_t i, std::vector<char> &buffer)
    {
        if (searching_)
            search_part(i, buffer);
        else
            count_part(i, buffer);
        const std::lock_guard lock(mutex_);
        ++done_;
        changed_.notify_all();
    }

  private:
    [[nodiscard]] std::optional<uint64_t> end_of(size_t i) const
    {
        if (i + 1 < starts_.size())
            return starts_[i + 1];
        return std::nullopt;
    }

    // The tasks of the parts before limit posted, if not yet.
    void post_until(size_t limit)
    {
        std::vector<Task *> batch;
        {
            const std::lock_guard lock(mutex_);
            if (stopped_)
                return;
            for (; posted_ < std::min(limit, tasks_.size()); ++posted_)
                batch.push_back(&tasks_[posted_]);
            ++posts_;
        }
        if (!batch.empty())
            scan_.files.post(batch);
        changed_.notify_all();
    }

    // Every part run, the first window of them posted at once; this thread
    // takes its share, of this file or another's, and waits only for the
    // last parts others run.
    void run_all(size_t window, std::vector<char> &buffer)
    {
        posted_ = 0;
        done_ = 0;
        post_until(window);
        for (;;) {
            if (Task *t = scan_.files.task()) {
                t->run(buffer);
                continue;
            }
            std::unique_lock lock(mutex_);
            const size_t seen = posts_;
            changed_.wait(lock, [&] { return ended() || posts_ != seen; });
            if (ended())
                return;
        }
    }

    [[nodiscard]] bool ended() const
    {
        return done_ == posted_ && (posted_ == tasks_.size() || stopped_);
    }

    void count_part(size_t i, std::vector<char> &buffer)
    {
        Part &part = parts_[i];
        buffer.resize(std::max<size_t>(buffer.size(), size_t{1} << 20));
        const std::optional<uint64_t> end = end_of(i);
        for (uint64_t at = starts_[i]; !end || at < *end;) {
            size_t want = buffer.size();
            if (end)
                want = std::min<uint64_t>(want, *end - at);
            const ssize_t n = pread_retried(fd_, buffer.data(), want, at);
            if (n < 0) {
                part.err = errno;
                return;
            }
            if (n == 0)
                break;
            const auto got = static_cast<size_t>(n);
            part.nul = part.nul || memchr(buffer.data(), '\0', got) != nullptr;
            part.newlines += examine::newlines({buffer.data(), got});
            at += got;
        }
    }

    void search_part(size_t i, std::vector<char> &buffer)
    {
        Part &part = parts_[i];
        PartReport report(scan_, k_, part);
        Examiner e(unpack::unpackers(), scan_.prefixes, scan_.options.limits,
                   report, buffer);
        PartBytes sink(e, chain_, binary_, starts_[i], lines_[i]);
        PartSource source(fd_, starts_[i], end_of(i));
        if (!search::search(source, *scan_.prefixes.keys, sink, buffer))
            part.failure = source.message();
        finish(i);
    }

    // Part i searched: the parts finished from the first not yet handed
    // on are added to the file's report, by one thread at a time (the
    // others go on), and stop at a part whose read failed.
    void finish(size_t i)
    {
        std::unique_lock lock(mutex_);
        if (i != next_) {
            // Behind others: its report waits for theirs, aside once those
            // that wait in memory are many.
            const bool many = kept_ + parts_[i].out.memory() > kept_most;
            lock.unlock();
            scan_.output.put_aside(parts_[i].out, many);
            lock.lock();
            kept_ += parts_[i].out.memory();
        }
        parts_[i].finished = true;
        if (appending_)
            return;
        appending_ = true;
        while (next_ < parts_.size() && parts_[next_].finished) {
            Part &p = parts_[next_];
            ++next_;
            kept_ -= std::min(kept_, p.out.memory());
            if (p.failure) {
                next_ = parts_.size(); // nothing after it is reported
                stopped_ = true;
            }
            const size_t limit = next_ + window_;
            lock.unlock();
            OrderedOutput::append(pending_, p.out);
            scan_.output.part(k_, pending_);
            post_until(limit);
            lock.lock();
        }
        appending_ = false;
    }

    Scan &scan_;
    size_t k_;
    int fd_;
    const Chain &chain_;
    Pending &pending_;
    std::vector<uint64_t> starts_;
    std::vector<Part> parts_;
    std::vector<PartTask> tasks_;
    std::vector<uint64_t> lines_; // the first line of each part
    bool binary_ = false;
    bool searching_ = false;
    size_t window_ = 0;
    size_t kept_ = 0; // bytes of the finished parts' reports in memory
    std::mutex mutex_;
    std::condition_variable changed_; // a part done, or tasks posted
    size_t posted_ = 0;
    size_t done_ = 0;
    size_t posts_ = 0;
    bool stopped_ = false; // by a part whose read failed
    size_t next_ = 0;      // the first part not yet in the file's report
    bool appending_ = false;
};

void PartTask::run(std::vector<char> &buffer)
{
    job_.run(i_, buffer);
}

// Where the parts of a file of size bytes begin: each just after a
// newline, 0 for the first.
std::vector<uint64_t> part_starts(int fd, uint64_t size,
                                  std::vector<char> &buffer)
{
    std::vector<uint64_t> starts{0};
    buffer.resize(std::max(buffer.size(), newline_window));
    for (uint64_t nominal = part_size; nominal < size; nominal += part_size) {
        if (nominal <= starts.back())
            continue;
        for (uint64_t at = nominal - 1; at < nominal - 1 + newline_most;) {
            const ssize_t n =
                pread_retried(fd, buffer.data(), newline_window, at);
            if (n <= 0)
                break;
            const void *nl =
                memchr(buffer.data(), '\n', static_cast<size_t>(n));
            if (nl != nullptr) {
                const uint64_t start =
                    at +
                    static_cast<uint64_t>(static_cast<const char *>(nl) -
                                          buffer.data()) +
                    1;
                if (start < size)
                    starts.push_back(start);
                break;
            }
            at += static_cast<uint64_t>(n);
        }
    }
    return starts;
}

} // namespace

bool splits(const Scan &scan, int fd, std::optional<uint64_t> size)
{
    // A baseline judges the findings in the file's order, which the parts
    // do not keep.
    if (scan.threads < 2 || (size && *size < split_from) ||
        scan.baseline != nullptr || scan.recorder != nullptr ||
        dynamic_cast<const report::LineReporter *>(&scan.reporter) == nullptr)
        return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) < split_from)
        return false;
    if (std::any_of(scan.prefixes.prefix.begin(), scan.prefixes.prefix.end(),
                    [](std::string_view prefix) {
                        return prefix.find('\n') != std::string_view::npos;
                    }))
        return false;
    if (!scan.options.limits.unpack)
        return true;
    char head[examine::head_size];
    const ssize_t n = pread_retried(fd, head, sizeof head, 0);
    return n >= 0 && examine::choose(unpack::unpackers(),
                                     {head, static_cast<size_t>(n)}) == nullptr;
}

PartsRead search_parts(Scan &scan, size_t k, int fd, const Chain &chain,
                       Pending &pending, std::vector<char> &buffer)
{
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return {};
    Job job(scan, k, fd, chain, pending,
            part_starts(fd, static_cast<uint64_t>(st.st_size), buffer));
    if (!job.count(buffer))
        return {};
    return job.search(buffer);
}

} // namespace dirwarp::tool::scan
