// SPDX-License-Identifier: ISC
//
// messages.hpp - every line dirwarp-map writes on standard error, in one
// form, and the end of a run that cannot go on.
//
// A line is
//
//   [dirwarp-map: ][ABOUT: ][warning: ]TEXT[: REASON]
//
// "dirwarp-map: " leads what is said of the command line and of a verb's
// own work; what is said of a file, a stream or the value itself leads
// with what it is about, in the words the two filters use for the same
// ("failed to write to stdout: Broken pipe").  Only a warning carries a
// word: an error shows in the status, and a note (what a verb found, did
// or suggests) needs none.  Whatever of the input a message shows is
// quoted (dirwarp::quote, shown_name) by the caller.
//
// How failures travel, one convention a layer:
//   - a verb returns its exit status, chosen from exit_status.hpp;
//   - a step that can be refused says why through say() itself and returns
//     std::optional<T>, or false, empty when it has spoken;
//   - a system step returns 0 or the errno, which its caller says;
//   - what no verb can go on after (standard output, standard input of a
//     verb that reads it whole, storage) ends the run through fatal().

#ifndef DIRWARP_TOOL_MESSAGES_HPP
#define DIRWARP_TOOL_MESSAGES_HPP

#include <string>
#include <string_view>

namespace dirwarp::tool {

enum class Severity { error, warning, note };

struct Message {
    Severity severity = Severity::error;
    // The line begins "dirwarp-map: ".
    bool named = false;
    // The verb, argument or file the message concerns, as it is to be
    // shown; nothing when the text says it.
    std::string_view about;
    std::string_view text;
    // When not 0, what this errno means ends the line, after the text if
    // there is one.
    int err = 0;
};

// The line of m, newline included:
//   {.text = "invalid map line: ..."}              => "invalid map line: ...\n"
//   {.severity = Severity::warning, .named = true,
//    .text = "element 2 ..."}                      => "dirwarp-map: warning:
//    element 2 ...\n"
//   {.named = true, .about = "export", .text = "element 2: not UTF-8"}
//                                                   => "dirwarp-map: export:
//                                                   element 2: not UTF-8\n"
//   {.about = "d/f", .text = "replaced", .err = EIO}
//                                                   => "d/f: replaced:
//                                                   Input/output error\n"
//   {.about = "nope", .err = ENOENT}                => "nope: No such file or
//   directory\n"
std::string formatted(const Message &m);

// What err means, as strerror says it, without sharing its buffer among
// threads: ENOENT => "No such file or directory", 4242 => "Unknown error
// 4242".
std::string errno_text(int err);

// Writes the line of m on standard error in one write, so that the lines
// of several threads never mix.
void say(const Message &m);

// The status of a usage error, after saying what was wrong with the
// command line and where to read the usage:
//   "no verb given" => "dirwarp-map: no verb given\n"
//                      "Try 'dirwarp-map --help' for more information.\n"
int usage_error(std::string_view what);

// Says text and what errno says, as {.text = text, .err = errno}, and ends
// the process at once with the verb's status for a run that failed
// (exit_status.hpp), or the one set by set_failure_status.  It allocates
// nothing, so it serves when storage has run out.
[[noreturn]] void fatal(const char *text);

// Makes status the one fatal() ends with.
void set_failure_status(int status);

// The status of a run whose reader closed standard output, which ends
// without a word, as grep ends then: the status fatal() ends with, when
// SIGPIPE was ignored as the process came; else it is killed by SIGPIPE
// here, as "scan d | head -1" kills grep.
int closed_pipe_status();

// Ends the run after a write to standard output failed with errno: quietly
// as closed_pipe_status() says when its reader has gone (EPIPE), else as
// fatal("failed to write to stdout").
[[noreturn]] void output_failed();

// Set up once at the start: a closed pipe shows up as a write error rather
// than a signal, and storage running out ends the run with its report.
void start_up();

// Whether SIGPIPE had its default action as the process came, before
// start_up() ignored it: what a module loaded later is told.
bool sigpipe_came_default();

// start_up() in a module loaded after it, which has its own copy of this
// part and of the C++ library: SIGPIPE is already ignored, and whether its
// action was the default comes from the program.
void start_up_in_module(bool sigpipe_default);

} // namespace dirwarp::tool

#endif
