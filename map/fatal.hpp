// SPDX-License-Identifier: ISC
//
// fatal.hpp - how dirwarp-map ends a run that cannot go on.

#ifndef DIRWARP_MAP_FATAL_HPP
#define DIRWARP_MAP_FATAL_HPP

// Reports text in the error-report form (the text, ": ", what errno says)
// and ends the process at once with the failure status: 1, or what a verb
// has chosen.
[[noreturn]] void fatal(const char *text);

// Makes status the failure status, for verbs whose status 1 means
// something other than a failure (scan's "found").
void set_failure_status(int status);

// Set up once at the start: a closed pipe shows up as a write error rather
// than a signal, and storage running out ends the run with its report.
void start_up();

#endif
