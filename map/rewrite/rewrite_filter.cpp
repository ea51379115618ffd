// SPDX-License-Identifier: ISC
//
// rewrite_filter.cpp - the filter of rewrite, which ends as soon as its
// output fails rather than reading on into nowhere.

#include "rewrite/rewrite_filter.hpp"

#include "common/plural.hpp"
#include "rewrite/replace_sink.hpp"

#include <cerrno>
#include <cstdio>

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
        errno = err;
        perror("failed to write to stdout");
        return 2;
    }
    if (read_err != 0) {
        errno = read_err;
        perror("failed to read from stdin");
        return 2;
    }
    const size_t n = filter.count.occurrences;
    fprintf(stderr, "replaced %zu occurrence%s in standard input\n", n,
            plural(n));
    return 0;
}

} // namespace dirwarp::tool::rewrite
