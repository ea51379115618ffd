// SPDX-License-Identifier: ISC
//
// apply.cpp - dirwarp-map apply [--paths] [-0] [--] [NAME...]: names from
// the arguments or, with none, from standard input, rewritten by the
// strings rule or the paths rule, one a line or NUL-terminated.

#include "apply/paths_stream.hpp"
#include "apply/strings_stream.hpp"
#include "apply/verbs.hpp"
#include "common/environ_map.hpp"
#include "common/file_name.hpp"
#include "common/messages.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace dirwarp::tool::apply {

namespace {

struct Options {
    dirwarp::rule rule = dirwarp::rule::strings;
    char separator = '\n';
    int names = 0; // index of the first name
};

// The options before the names; false for one that is not known, with
// o.names at it.  A lone "-" is a name.
bool parse_options(int argc, char **argv, Options &o)
{
    for (o.names = 0; o.names < argc; ++o.names) {
        const std::string_view arg = argv[o.names];
        if (arg == "--") {
            ++o.names;
            break;
        }
        if (arg == "--paths")
            o.rule = dirwarp::rule::paths;
        else if (arg == "-0")
            o.separator = '\0';
        else if (arg.size() > 1 && arg[0] == '-')
            return false;
        else
            break;
    }
    return true;
}

void put(Output &out, const dirwarp::rewritten &r, char separator)
{
    out.put(r.head, r.sep, r.tail, separator);
}

} // namespace

int apply_verb(int argc, char **argv, Output &out)
{
    Options o;
    if (!parse_options(argc, argv, o))
        return usage_error("unknown option " + echoed(argv[o.names]) +
                           " for apply");
    const auto map = environ_map();
    if (!map)
        return EXIT_FAILURE;
    if (o.names < argc) {
        for (int i = o.names; i < argc; ++i)
            put(out, map->apply(o.rule, argv[i]), o.separator);
        return EXIT_SUCCESS;
    }
    // Records of standard input: the strings rule on dirwarp-strings' own
    // stream, the paths rule a record at a time.
    if (o.rule == dirwarp::rule::strings
            ? apply_strings_stream(*map, o.separator)
            : apply_paths_stream(*map, o.separator, out))
        return EXIT_SUCCESS;
    // The answers before the error are written, then the error reported.
    const int err = errno;
    out.flush();
    errno = err;
    perror("failed to read from stdin");
    return EXIT_FAILURE;
}

} // namespace dirwarp::tool::apply
