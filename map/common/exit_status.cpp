// SPDX-License-Identifier: ISC
//
// exit_status.cpp - the table of the verbs' statuses.

#include "common/exit_status.hpp"

#include <algorithm>
#include <iterator>

namespace dirwarp::tool {

namespace {

struct VerbStatus {
    std::string_view verb;
    // What the verb is given refused: the map value, a value the output
    // format cannot carry, the compiler arguments of from-flags.
    int refused;
    // A run that could not go on: standard input or output that failed,
    // storage that ran out.
    int stopped;
    // What the verb was asked to find was found: warnings, an occurrence;
    // 0 for a verb that reports nothing by its status.
    int found;
};

// check and flags stop with the status of what they find all the same;
// scan and rewrite keep 1 for what they find and stop with 2.  What else
// a verb's 2 says (an argument from-flags refuses, a file rewrite cannot
// replace) is the verb's own.
constexpr VerbStatus table[] = {
    {"add", 1, 1, 0},        {"remove", 1, 1, 0}, {"list", 1, 1, 0},
    {"explain", 1, 1, 0},    {"check", 2, 1, 1}, // one warning or more
    {"unmap", 1, 1, 0},      {"gdb", 1, 1, 0},    {"lldb", 1, 1, 0},
    {"flags", 2, 1, 1}, // with --strict, an element the options cannot carry
    {"from-flags", 2, 2, 0}, {"export", 2, 1, 0}, {"apply", 1, 1, 0},
    {"scan", 2, 2, 1},     // an occurrence
    {"rewrite", 2, 2, 1},  // a file left for its NUL byte, or one to change
    {"report", 2, 2, 1},   // an occurrence in the reports joined
    {"exec", 125, 125, 0}, // apart from the command's own, as env(1)'s
};

constexpr VerbStatus no_verb = {"", 1, 1, 1};

const VerbStatus *current = &no_verb;

} // namespace

void enter_verb(std::string_view verb)
{
    const auto *row =
        std::find_if(std::begin(table), std::end(table),
                     [&](const VerbStatus &s) { return s.verb == verb; });
    current = row != std::end(table) ? row : &no_verb;
}

int refused_status()
{
    return current->refused;
}

int stopped_status()
{
    return current->stopped;
}

int found_status()
{
    return current->found;
}

} // namespace dirwarp::tool
