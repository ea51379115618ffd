// SPDX-License-Identifier: ISC
//
// verbs.hpp - the verbs of dirwarp-map.  Each takes the arguments after its
// own name and returns the exit status.

#ifndef DIRWARP_MAP_VERBS_HPP
#define DIRWARP_MAP_VERBS_HPP

#include "output.hpp"

#include <string>

// Prints message, what was wrong with the command line, and where to read
// the usage, on standard error; the status of a usage error.
int usage_error(const std::string &message);

int add_verb(int argc, char **argv, Output &out);
int list_verb(int argc, char **argv, Output &out);
int explain_verb(int argc, char **argv, Output &out);
int remove_verb(int argc, char **argv, Output &out);
int check_verb(int argc, char **argv, Output &out);
int unmap_verb(int argc, char **argv, Output &out);
int gdb_verb(int argc, char **argv, Output &out);
int lldb_verb(int argc, char **argv, Output &out);
int flags_verb(int argc, char **argv, Output &out);
int from_flags_verb(int argc, char **argv, Output &out);
int export_verb(int argc, char **argv, Output &out);
int apply_verb(int argc, char **argv, Output &out);
int scan_verb(int argc, char **argv, Output &out);
int rewrite_verb(int argc, char **argv, Output &out);

#endif
