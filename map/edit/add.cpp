// SPDX-License-Identifier: ISC
//
// add.cpp - dirwarp-map add [--empty] NEW OLD [NEW OLD]...: the value with
// one element per pair appended, each side escaped so that any bytes
// round-trip.

#include "common/command_line.hpp"
#include "common/exit_status.hpp"
#include "common/messages.hpp"
#include "common/value/environ_map.hpp"
#include "common/value/value_limit.hpp"
#include "edit/verbs.hpp"

#include <dirwarp/map.hpp>
#include <dirwarp/map_format.hpp>

#include <string>
#include <string_view>

namespace dirwarp::tool::edit {

namespace {

// What check would say of the last count elements of value, on standard
// error: the value is printed all the same.
void warn_about_added(const std::string &value, size_t count)
{
    const auto map = dirwarp::map::decode(value);
    if (!map)
        return;
    const std::string all = map->check(value, map->size() - count + 1);
    std::string_view warnings = all;
    while (!warnings.empty()) {
        const size_t nl = warnings.find('\n');
        say({.severity = Severity::warning,
             .named = true,
             .text = warnings.substr(0, nl)});
        warnings.remove_prefix(nl + 1);
    }
}

} // namespace

int add_verb(int argc, char **argv, Output &out)
{
    // A prefix may be any bytes, "-x" and "--" too: only a leading
    // --empty is an option.
    static constexpr OptionForm forms[] = {{"--empty"}};
    auto line = parse_command_line("add", argc, argv, forms, Order::leading);
    if (!line)
        return usage_status;
    const bool empty = line->has("--empty");
    argc = static_cast<int>(line->operands.size());
    argv = line->operands.data();
    if (argc == 0 || argc % 2 != 0)
        return usage_error("add takes NEW OLD pairs: " + std::to_string(argc) +
                           (argc == 1 ? " prefix given" : " prefixes given"));
    std::string result;
    if (!empty) {
        if (!environ_map())
            return refused_status();
        const char *value = dirwarp::environ_value();
        result = value != nullptr ? value : "";
    }
    for (int i = 0; i + 1 < argc; i += 2) {
        if (!result.empty())
            result += ':';
        result += dirwarp::encode_side(argv[i]) + "=" +
                  dirwarp::encode_side(argv[i + 1]);
    }
    out.put(result + "\n");
    warn_about_added(result, static_cast<size_t>(argc / 2));
    if (const std::string warning = too_long(result.size()); !warning.empty())
        say({.severity = Severity::warning, .text = warning});
    return success_status;
}

} // namespace dirwarp::tool::edit
