// SPDX-License-Identifier: ISC
//
// rewrite_filter.cpp - the filter of rewrite, which ends as soon as its
// output fails rather than reading on into nowhere.

#include "rewrite/rewrite_filter.hpp"

#include "common/exit_status.hpp"
#include "common/messages.hpp"
#include "common/text/plural.hpp"
#include "rewrite/replace_sink.hpp"

#include <cerrno>
#include <string>

#include <unistd.h>

namespace dirwarp::tool::rewrite {

using search::Occurrences;
using search::search;

int rewrite_stdin(const Occurrences &keys,
                  const std::vector<std::string_view> &replacement,
                  std::vector<char> &buffer)
{
    Replace filter(replacement, STDOUT_FILENO);
    const int read_err = search(STDIN_FILENO, keys, filter, buffer);
    // What was read before a read error is written all the same.
    if (const int err = filter.flush(); err != 0) {
        if (err == EPIPE)
            return closed_pipe_status();
        say({.text = "failed to write to stdout", .err = err});
        return stopped_status();
    }
    if (read_err != 0) {
        say({.text = "failed to read from stdin", .err = read_err});
        return stopped_status();
    }
    const size_t n = filter.count.occurrences;
    say({.severity = Severity::note,
         .text = "replaced " + std::to_string(n) + " occurrence" + plural(n) +
                 " in standard input"});
    return success_status;
}

} // namespace dirwarp::tool::rewrite
