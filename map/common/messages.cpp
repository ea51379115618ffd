// SPDX-License-Identifier: ISC
//
// messages.cpp - the lines of standard error put together and written,
// the usage error, and the end of a run that cannot go on.

#include "common/messages.hpp"

#include "common/exit_status.hpp"
#include "common/output.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <new>
#include <string>

#include <unistd.h>

namespace dirwarp::tool {

namespace {

// What err means, in the words of strerror; for a number it has no words
// for, "Unknown error N" in number, which must hold 32 bytes.
std::string_view reason(int err, char (&number)[32])
{
    // strerror may share one buffer among threads; these texts are fixed.
    if (const char *text = strerrordesc_np(err))
        return text;
    constexpr std::string_view head = "Unknown error ";
    std::copy(head.begin(), head.end(), number);
    char *end =
        std::to_chars(number + head.size(), number + sizeof number, err).ptr;
    return {number, static_cast<size_t>(end - number)};
}

// Hands the pieces of m's line to put in order.
template <class Put> void compose(const Message &m, Put put)
{
    if (m.named)
        put("dirwarp-map: ");
    if (!m.about.empty()) {
        put(m.about);
        put(": ");
    }
    if (m.severity == Severity::warning)
        put("warning: ");
    put(m.text);
    if (m.err != 0) {
        char number[32];
        if (!m.text.empty())
            put(": ");
        put(reason(m.err, number));
    }
    put("\n");
}

// A failure to write standard error has nowhere to be reported.
void to_stderr(std::string_view line)
{
    static_cast<void>(write_all(STDERR_FILENO, line.data(), line.size()));
}

int failure_status = 0; // 0 until a verb or set_failure_status chooses

} // namespace

std::string errno_text(int err)
{
    char number[32];
    return std::string(reason(err, number));
}

std::string formatted(const Message &m)
{
    std::string line;
    compose(m, [&](std::string_view piece) { line += piece; });
    return line;
}

void say(const Message &m)
{
    to_stderr(formatted(m));
}

int usage_error(std::string_view what)
{
    to_stderr(formatted({.named = true, .text = what}) +
              "Try 'dirwarp-map --help' for more information.\n");
    return usage_status;
}

void set_failure_status(int status)
{
    failure_status = status;
}

void fatal(const char *text)
{
    const int err = errno;
    // scan's threads may run out of storage at once: the first to get
    // here reports and ends the run, the others wait for that.
    static std::atomic_flag ending;
    if (ending.test_and_set())
        for (;;)
            pause();
    // Put together in place: storage may be what ran out.
    char line[512];
    size_t used = 0;
    compose({.text = text, .err = err}, [&](std::string_view piece) {
        const size_t n = std::min(piece.size(), sizeof line - used);
        std::copy_n(piece.data(), n, line + used);
        used += n;
    });
    line[used - 1] = '\n'; // when cut short
    to_stderr({line, used});
    _exit(failure_status != 0 ? failure_status : stopped_status());
}

namespace {

[[noreturn]] void out_of_storage()
{
    errno = ENOMEM;
    fatal("failed to allocate memory");
}

} // namespace

namespace {

// Whether SIGPIPE came to this process with its default action.
std::atomic<bool> sigpipe_default{false};

} // namespace

int closed_pipe_status()
{
    if (sigpipe_default) {
        signal(SIGPIPE, SIG_DFL);
        raise(SIGPIPE);
    }
    return failure_status != 0 ? failure_status : stopped_status();
}

void output_failed()
{
    if (errno == EPIPE)
        _exit(closed_pipe_status());
    fatal("failed to write to stdout");
}

void start_up()
{
    sigpipe_default = signal(SIGPIPE, SIG_IGN) == SIG_DFL;
    std::set_new_handler(out_of_storage);
}

bool sigpipe_came_default()
{
    return sigpipe_default;
}

void start_up_in_module(bool sigpipe_default_in_program)
{
    signal(SIGPIPE, SIG_IGN);
    sigpipe_default = sigpipe_default_in_program;
    std::set_new_handler(out_of_storage);
}

} // namespace dirwarp::tool
