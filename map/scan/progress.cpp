// SPDX-License-Identifier: ISC
//
// progress.cpp - the progress line of a long run on a terminal.

#include "scan/progress.hpp"

#include "common/output.hpp"
#include "common/text/plural.hpp"

#include <chrono>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace dirwarp::tool::scan {

namespace {

using namespace std::chrono_literals;

// A run shorter than this says nothing; the line is rewritten at each
// step.
constexpr auto long_run = 1s;
constexpr auto step = 250ms;

// 123456789 => "117.7 MiB"
std::string bytes_shown(uint64_t n)
{
    const char *const units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
    size_t unit = 0;
    auto value = static_cast<double>(n);
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    if (unit == 0)
        snprintf(text, sizeof text, "%llu bytes",
                 static_cast<unsigned long long>(n));
    else
        snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

// Whether standard output is the terminal standard error is: its lines
// are then the progress, and a line rewritten among them would only
// garble them.
bool same_terminal()
{
    struct stat out {};
    struct stat err {};
    return isatty(STDOUT_FILENO) == 1 && fstat(STDOUT_FILENO, &out) == 0 &&
           fstat(STDERR_FILENO, &err) == 0 && out.st_dev == err.st_dev &&
           out.st_ino == err.st_ino && out.st_rdev == err.st_rdev;
}

} // namespace

Progress::Progress(const Scan &scan, std::optional<bool> wanted) : scan_(scan)
{
    if (wanted.value_or(true) && isatty(STDERR_FILENO) == 1 && !same_terminal())
        thread_ = std::thread([this, wanted] { run(wanted.value_or(false)); });
}

Progress::~Progress()
{
    if (!thread_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_.notify_all();
    thread_.join();
}

// The line at the start of the terminal's line, the rest of the old one
// erased; the cursor left at its start, so that a message said meanwhile
// writes over it rather than after it.
void Progress::show(bool &shown) const
{
    const uint64_t files = scan_.files_done;
    const std::string line = "scanning: " + std::to_string(files) + " file" +
                             plural(files) + ", " +
                             bytes_shown(scan_.bytes_done) + "\33[K\r";
    (void)write_all(STDERR_FILENO, line.data(), line.size());
    shown = true;
}

void Progress::run(bool from_start)
{
    const auto start = std::chrono::steady_clock::now();
    bool shown = false;
    std::unique_lock lock(mutex_);
    for (;;) {
        if (from_start || std::chrono::steady_clock::now() - start >= long_run)
            show(shown);
        if (stop_.wait_for(lock, step, [&] { return stopping_; }))
            break;
    }
    if (from_start)
        show(shown);
    if (shown)
        (void)write_all(STDERR_FILENO, "\33[K", 3);
}

} // namespace dirwarp::tool::scan
