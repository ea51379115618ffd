// SPDX-License-Identifier: ISC
//
// run.hpp - runs a built program as a child process with a chosen
// environment, arguments and standard streams, and collects what it did.

#ifndef DIRWARP_TESTS_RUN_HPP
#define DIRWARP_TESTS_RUN_HPP

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <sys/resource.h>

enum class Stdin { DATA, DIRECTORY };
// READ_ONLY: open, but only for reading, so that every write fails.
enum class Stdout { CAPTURE, DEV_FULL, CLOSED, CLOSED_PIPE, READ_ONLY };

struct Call {
    std::vector<std::string> args;  // after the program name
    std::optional<std::string> map; // BUILD_PATH_PREFIX_MAP; unset if none
    std::string input;              // standard input for Stdin::DATA
    Stdin in = Stdin::DATA;
    Stdout out = Stdout::CAPTURE;
    bool ignore_sigpipe = false;
    std::optional<rlim_t> stack_limit;     // RLIMIT_STACK in bytes
    std::optional<rlim_t> memory_limit;    // RLIMIT_AS in bytes
    std::vector<std::string> env;          // more NAME=VALUE strings
    std::string cwd;                       // where it runs; here if empty
    std::optional<rlim_t> file_size_limit; // RLIMIT_FSIZE in bytes
    // A program that helps a test (bash, patch, tar), never run under
    // valgrind with the tools: its own faults are not the tools'.
    bool helper = false;
};

struct Outcome {
    std::string out;
    std::string err;
    int status = -1; // exit status, or 128 + signal number
    friend bool operator==(const Outcome &, const Outcome &) = default;
};

std::ostream &operator<<(std::ostream &os, const Outcome &o);

Outcome run(const char *program, const Call &how);

// All that fd holds from its start; fd is closed.
std::string contents_of(int fd);

// A processor this process may run on, as taskset -c takes it: a tool run
// under taskset on it alone starts no threads.
std::string one_cpu();

// Whether the tools and tests run under a sanitizer, which rules out small
// stacks and address spaces and replaced allocators.
#ifdef DIRWARP_SANITIZED
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

#endif
