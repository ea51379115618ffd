// SPDX-License-Identifier: ISC
//
// apply.cpp - dirwarp-map apply [--paths] [-0] [--] [NAME...]: names from
// the arguments or, with none, from standard input, rewritten by the
// strings rule or the paths rule, one a line or NUL-terminated.

#include "apply/paths_stream.hpp"
#include "apply/strings_stream.hpp"
#include "apply/verbs.hpp"
#include "common/command_line.hpp"
#include "common/exit_status.hpp"
#include "common/messages.hpp"
#include "common/text/file_name.hpp"
#include "common/value/environ_map.hpp"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dirwarp::tool::apply {

namespace {

struct Options {
    dirwarp::rule rule = dirwarp::rule::strings;
    char separator = '\n';
    std::vector<char *> names;
};

constexpr OptionForm forms[] = {{"--paths"}, {"-0"}};

// The options before the names, or nothing after the usage error: a name
// may begin with "-", so the first name ends them.  A lone "-" is a name.
std::optional<Options> parse_options(int argc, char **argv)
{
    auto line = parse_command_line("apply", argc, argv, forms, Order::first);
    if (!line)
        return std::nullopt;
    Options o;
    if (line->has("--paths"))
        o.rule = dirwarp::rule::paths;
    if (line->has("-0"))
        o.separator = '\0';
    o.names = std::move(line->operands);
    return o;
}

void put(Output &out, const dirwarp::rewritten &r, char separator)
{
    out.put(r.head, r.sep, r.tail, separator);
}

} // namespace

int apply_verb(int argc, char **argv, Output &out)
{
    const std::optional<Options> given = parse_options(argc, argv);
    if (!given)
        return usage_status;
    const Options &o = *given;
    const auto map = environ_map();
    if (!map)
        return refused_status();
    if (!o.names.empty()) {
        for (const char *name : o.names)
            put(out, map->apply(o.rule, name), o.separator);
        return success_status;
    }
    // Records of standard input: the strings rule on dirwarp-strings' own
    // stream, the paths rule a record at a time.
    if (o.rule == dirwarp::rule::strings
            ? apply_strings_stream(*map, o.separator)
            : apply_paths_stream(*map, o.separator, out))
        return success_status;
    // The answers before the error are written, then the error reported.
    const int err = errno;
    out.flush();
    say({.text = "failed to read from stdin", .err = err});
    return stopped_status();
}

} // namespace dirwarp::tool::apply
