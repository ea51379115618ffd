// SPDX-License-Identifier: ISC
//
// scan.cpp - dirwarp-map scan [OPTION]... PATH...: every occurrence of a
// source prefix in the files, and in what they hold (archives, compressed
// streams, ELF sections), each reported with what leaked and what to do;
// the files searched by as many threads as the machine has cores.

#include "common/file_name.hpp"
#include "common/messages.hpp"
#include "common/output.hpp"
#include "scan/examine/examine.hpp"
#include "scan/ordered_output.hpp"
#include "scan/report/report.hpp"
#include "scan/unpack/unpackers.hpp"
#include "scan/verbs.hpp"
#include "search/search_start.hpp"
#include "search/walk.hpp"

#include <dirwarp/map.hpp>

#include <libelf.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

namespace dirwarp::tool::scan {

using examine::Collector;
using examine::Examiner;
using examine::Limits;
using examine::Prefixes;
using report::Format;
using report::github_error;
using report::github_finding;
using report::json_error;
using report::json_finding;
using report::json_summary;
using report::sarif_log;
using report::text_error;
using report::text_finding;
using search::Chain;
using search::collect;
using search::error_text;
using search::FdSource;
using search::File;
using search::Finding;
using search::key_of;
using search::open_file;
using search::ScanError;
using search::Sought;
using search::sought_from_environ;
using search::sought_from_value;

namespace {

// What is shown of the findings: each one, the names of the files with
// some (-l), a count a file (-c), or nothing but the status (-q).
enum class Mode { each, names, count, quiet };

struct Options {
    bool recursive = false;
    Mode mode = Mode::each;
    Format format = Format::text;
    Limits limits;
    std::vector<std::string> prefixes; // -e
};

// The files to search, put in by the walk as it goes, a batch at a time
// (a wake-up for each file would cost more than a small file's search),
// and taken by the threads in the walk's order, which numbers them for the
// output.  Once threads take from it, the walk waits while many files are
// pending, each holding its directory open.
class Queue {
  public:
    void put(std::vector<File> &batch)
    {
        std::unique_lock lock(mutex_);
        ++walk_waiting_;
        room_.wait(lock, [&] { return !bounded_ || pending_.size() < most; });
        --walk_waiting_;
        std::move(batch.begin(), batch.end(), std::back_inserter(pending_));
        batch.clear();
        const bool wake = takers_waiting_ > 0;
        lock.unlock();
        if (wake)
            ready_.notify_all();
    }

    // Other threads take files too: the walk may wait for them.
    void bound()
    {
        const std::lock_guard lock(mutex_);
        bounded_ = true;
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

    // The next files, numbered from k on: a few at once when many wait, so
    // that the threads meet less often at the lock.  False once every file
    // is taken and no more will come.
    bool take(size_t &k, std::vector<File> &files, size_t threads)
    {
        std::unique_lock lock(mutex_);
        ++takers_waiting_;
        ready_.wait(lock, [&] { return !pending_.empty() || closed_; });
        --takers_waiting_;
        if (pending_.empty())
            return false;
        const size_t n =
            std::clamp<size_t>(pending_.size() / (4 * threads), 1, 16);
        files.clear();
        for (size_t i = 0; i < n; ++i) {
            files.push_back(std::move(pending_.front()));
            pending_.pop_front();
        }
        k = taken_;
        taken_ += n;
        const bool wake = walk_waiting_ > 0 && pending_.size() < most;
        lock.unlock();
        if (wake)
            room_.notify_one();
        return true;
    }

  private:
    static constexpr size_t most = 1024;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable room_;
    std::deque<File> pending_;
    size_t taken_ = 0;
    size_t takers_waiting_ = 0;
    size_t walk_waiting_ = 0;
    bool closed_ = false;
    bool bounded_ = false;
};

// What scan shares among its threads.
struct Scan {
    Scan(const Options &o, const Prefixes &p, size_t t)
        : options(o), prefixes(p), threads(t)
    {
    }

    const Options &options;
    const Prefixes &prefixes;
    const size_t threads;
    Queue files;
    OrderedOutput output;
    std::atomic<bool> found{false};
    std::atomic<bool> failed{false};
    std::atomic<uint64_t> files_read{0};
    std::atomic<uint64_t> members{0};
    std::atomic<uint64_t> findings{0};
    std::atomic<uint64_t> errors{0};
    // For a SARIF log, written whole at the end: the findings and errors
    // of each file by its number.
    std::mutex kept_mutex;
    std::map<size_t, std::pair<std::vector<Finding>, std::vector<ScanError>>>
        kept;
};

void to_stderr(const std::string &text)
{
    (void)write_all(STDERR_FILENO, text.data(), text.size());
}

// The report of one file and what is within it.
class Report final : public Collector {
  public:
    Report(Scan &scan, size_t k, const File &f) : scan_(scan), k_(k), f_(f) {}

    void finding(Finding &&f) override
    {
        scan_.found = true;
        ++count_;
        if (scan_.options.mode != Mode::each)
            return;
        switch (scan_.options.format) {
        case Format::text:
            text_finding(f, text_);
            break;
        case Format::json:
            json_finding(f, text_);
            break;
        case Format::github:
            github_finding(f, text_);
            break;
        case Format::sarif:
            findings_.push_back(std::move(f));
            return;
        }
        scan_.output.part(k_, text_);
    }

    void error(ScanError &&e) override
    {
        scan_.failed = true;
        ++errors_;
        std::string line;
        text_error(e, line);
        to_stderr(line);
        if (scan_.options.mode != Mode::each)
            return;
        switch (scan_.options.format) {
        case Format::text:
            break;
        case Format::json:
            json_error(e, text_);
            break;
        case Format::github:
            github_error(e, text_);
            break;
        case Format::sarif:
            errors_kept_.push_back(std::move(e));
            break;
        }
    }

    void member() override { ++members_; }

    // The end of the file: its report handed on in its turn.
    void finish()
    {
        if (scan_.options.mode == Mode::names && count_ > 0)
            text_ += shown_name(f_.name) + "\n";
        if (scan_.options.mode == Mode::count)
            text_ += shown_name(f_.name) + ":" + std::to_string(count_) + "\n";
        if (!findings_.empty() || !errors_kept_.empty()) {
            const std::lock_guard lock(scan_.kept_mutex);
            scan_.kept[k_] = {std::move(findings_), std::move(errors_kept_)};
        }
        scan_.findings += count_;
        scan_.members += members_;
        scan_.errors += errors_;
        scan_.output.done(k_, text_);
    }

  private:
    Scan &scan_;
    size_t k_;
    const File &f_;
    std::string text_; // the report not yet written
    std::vector<Finding> findings_;
    std::vector<ScanError> errors_kept_;
    uint64_t count_ = 0;
    uint64_t members_ = 0;
    uint64_t errors_ = 0;
};

void scan_file(Scan &scan, size_t k, const File &f, std::vector<char> &buffer)
{
    Report report(scan, k, f);
    const int fd = open_file(f);
    if (fd == -1)
        report.error({{f.name}, error_text(errno)});
    if (fd >= 0) {
        ++scan.files_read;
        FdSource source(fd);
        Examiner examiner(unpack::unpackers(), scan.prefixes,
                          scan.options.limits, report, buffer);
        Chain chain{f.name};
        examiner.examine(source, chain);
        close(fd);
    }
    report.finish();
}

void worker(Scan &scan)
{
    size_t k = 0;
    std::vector<char> buffer;
    std::vector<File> files;
    // Once output fails, the files left are passed over, each still done
    // so that no thread waits for its turn for ever.
    while (scan.files.take(k, files, scan.threads)) {
        for (const File &f : files) {
            if (scan.output.error() == 0) {
                scan_file(scan, k, f, buffer);
            } else {
                std::string none;
                scan.output.done(k, none);
            }
            ++k;
        }
    }
}

// A size such as 4096, 64K, 4M or 4G.
std::optional<uint64_t> size_value(std::string_view text)
{
    uint64_t n = 0;
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end == text.data())
        return std::nullopt;
    const std::string_view unit(end, text.data() + text.size() - end);
    int shift = 0;
    if (unit == "K")
        shift = 10;
    else if (unit == "M")
        shift = 20;
    else if (unit == "G")
        shift = 30;
    else if (!unit.empty())
        return std::nullopt;
    if (n > (UINT64_MAX >> shift))
        return std::nullopt;
    return n << shift;
}

std::optional<Format> format_value(std::string_view text)
{
    if (text == "text")
        return Format::text;
    if (text == "json")
        return Format::json;
    if (text == "github")
        return Format::github;
    if (text == "sarif")
        return Format::sarif;
    return std::nullopt;
}

// arg as a usage error echoes it: in single quotes, or as dirwarp::quote
// shows it when it holds what a terminal would act on.
std::string echoed(std::string_view arg)
{
    const std::string shown = shown_name(arg);
    return shown == arg ? "'" + shown + "'" : shown;
}

int bad_option(std::string_view arg)
{
    return usage_error("unknown option " + echoed(arg) + " for scan");
}

// The options before the operands into o; the index of the first
// operand, or -1 after a usage error with its status in status.
int parse(int argc, char **argv, Options &o, int &status)
{
    int i = 0;
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg.size() < 2 || arg[0] != '-')
            break;
        const auto value =
            [&](std::string_view name) -> std::optional<std::string_view> {
            if (arg.starts_with(name) && arg.size() > name.size() &&
                arg[name.size()] == '=')
                return arg.substr(name.size() + 1);
            return std::nullopt;
        };
        if (arg == "-r") {
            o.recursive = true;
        } else if (arg == "-l") {
            o.mode = Mode::names;
        } else if (arg == "-c") {
            o.mode = Mode::count;
        } else if (arg == "-q") {
            o.mode = Mode::quiet;
        } else if (arg == "--no-unpack") {
            o.limits.unpack = false;
        } else if (arg == "-e") {
            if (++i == argc) {
                status = usage_error("-e needs a PREFIX");
                return -1;
            }
            o.prefixes.emplace_back(argv[i]);
        } else if (arg.starts_with("-e")) {
            o.prefixes.emplace_back(arg.substr(2));
        } else if (const auto f = value("--format")) {
            const auto format = format_value(*f);
            if (!format) {
                status = usage_error("unknown format " + echoed(*f) +
                                     ": text, json, github or sarif");
                return -1;
            }
            o.format = *format;
        } else if (const auto s = value("--max-size")) {
            const auto size = size_value(*s);
            if (!size || *size == 0) {
                status = usage_error("bad --max-size " + echoed(*s));
                return -1;
            }
            o.limits.size = *size;
        } else if (const auto d = value("--max-depth")) {
            const auto depth = size_value(*d);
            if (!depth || *depth > 1000) {
                status = usage_error("bad --max-depth " + echoed(*d));
                return -1;
            }
            o.limits.depth = *depth;
        } else {
            status = bad_option(arg);
            return -1;
        }
    }
    return i;
}

// The map to look for: of the -e prefixes when there are any (each an
// element without replacement), else of BUILD_PATH_PREFIX_MAP.
std::optional<Sought> sought(const Options &o)
{
    if (o.prefixes.empty())
        return sought_from_environ("name them with -e PREFIX, or set "
                                   "BUILD_PATH_PREFIX_MAP",
                                   true);
    std::string value;
    for (const std::string &p : o.prefixes)
        value += (value.empty() ? "=" : ":=") + dirwarp::encode_side(p);
    return sought_from_value(value, "-e", "name a prefix that is not empty");
}

Prefixes prefixes_of(const Sought &s, bool numbered)
{
    Prefixes p{&s.keys, {""}, {std::nullopt}, numbered};
    for (size_t i = 1; i <= s.map.size(); ++i) {
        p.prefix.push_back(key_of(s.map.at(i).source));
        p.replacement.emplace_back(
            numbered ? std::optional(s.map.at(i).replacement) : std::nullopt);
    }
    return p;
}

// How many threads search: each holds a few megabytes of blocks and
// report, so at most sixteen keep the whole within 64 MiB on any machine.
size_t thread_count()
{
    return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 16);
}

} // namespace

int scan_verb(int argc, char **argv, Output & /*out*/)
{
    set_failure_status(2); // 1 says something was found
    Options options;
    int status = 2;
    const int first = parse(argc, argv, options, status);
    if (first < 0)
        return status;
    if (first == argc)
        return usage_error("scan needs at least one PATH");
    const auto s = sought(options);
    if (!s)
        return 2;
    const Prefixes prefixes = prefixes_of(*s, options.prefixes.empty());
    elf_version(EV_CURRENT);
    const size_t threads = thread_count();
    Scan scan(options, prefixes, threads);
    // The threads search while the walk goes on, as many as cores once the
    // first file is found; this one joins them after the walk.  A thread
    // that cannot be started leaves fewer.
    std::vector<std::thread> pool;
    std::vector<File> batch;
    bool more = true;
    const auto hand_on = [&] {
        scan.files.put(batch);
        while (more && pool.size() + 1 < threads) {
            try {
                pool.emplace_back(worker, std::ref(scan));
                scan.files.bound();
            } catch (const std::system_error &) {
                more = false;
            }
        }
    };
    bool walked = true;
    size_t files = 0;
    for (int i = first; i < argc; ++i)
        walked = collect(argv[i], options.recursive,
                         [&](File f) {
                             ++files;
                             batch.push_back(std::move(f));
                             // The first file at once, then in batches.
                             if (files == 1 || batch.size() == 64)
                                 hand_on();
                         }) &&
                 walked;
    hand_on();
    scan.files.close();
    worker(scan);
    for (std::thread &t : pool)
        t.join();
    std::string tail;
    if (options.mode == Mode::each && options.format == Format::json)
        json_summary(
            {scan.files_read, scan.members, scan.findings, scan.errors}, tail);
    if (options.mode == Mode::each && options.format == Format::sarif) {
        std::vector<Finding> all;
        std::vector<ScanError> errors;
        for (auto &[k, kept] : scan.kept) {
            std::move(kept.first.begin(), kept.first.end(),
                      std::back_inserter(all));
            std::move(kept.second.begin(), kept.second.end(),
                      std::back_inserter(errors));
        }
        sarif_log(all, errors, tail);
    }
    scan.output.done(files, tail);
    if (const int err = scan.output.error(); err != 0) {
        // Status 1 would say that something was found.
        to_stderr("failed to write to stdout: " + error_text(err) + "\n");
        return 2;
    }
    if (scan.failed || !walked)
        return 2;
    return scan.found ? 1 : 0;
}

} // namespace dirwarp::tool::scan
