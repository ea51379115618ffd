// SPDX-License-Identifier: ISC
//
// options.cpp - scan's options and what is wrong with them.

#include "scan/options.hpp"

#include "common/command_line.hpp"
#include "common/messages.hpp"
#include "common/text/file_name.hpp"
#include "scan/report/summary_modes.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

namespace dirwarp::tool::scan {

namespace {

// A size such as 4096, 64K, 4M or 4G.
std::optional<uint64_t> size_value(std::string_view text)
{
    uint64_t n = 0;
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end == text.data())
        return std::nullopt;
    const std::string_view unit(end, text.data() + text.size() - end);
    int shift = 0;
    if (unit == "K")
        shift = 10;
    else if (unit == "M")
        shift = 20;
    else if (unit == "G")
        shift = 30;
    else if (!unit.empty())
        return std::nullopt;
    if (n > (UINT64_MAX >> shift))
        return std::nullopt;
    return n << shift;
}

// A size from least to most.
std::optional<uint64_t> size_within(std::string_view text, uint64_t least,
                                    uint64_t most)
{
    const auto n = size_value(text);
    if (!n || *n < least || *n > most)
        return std::nullopt;
    return n;
}

std::string bad(std::string_view option, std::string_view value)
{
    return "bad " + std::string(option) + " " + echoed(value);
}

constexpr OptionForm forms[] = {
    {"-r"},
    {"-l"},
    {"-c"},
    {"-q"},
    {"--no-unpack"},
    {"-0"},
    {"--null"},
    {"-e", "PREFIX"},
    {"--format", "FORMAT"},
    {"--max-size", "SIZE"},
    {"--max-depth", "DEPTH"},
    {"--exclude", "GLOB"},
    {"--include", "GLOB"},
    {"--exclude-dir", "GLOB"},
    {"--files-from", "FILE"},
    {"--shard", "K/N"},
    {"--max-total", "SIZE"},
};

// An option without a value into o; false if it is none.
bool flag(std::string_view name, Options &o)
{
    if (name == "-r")
        o.recursive = true;
    else if (name == "-l")
        o.summary = report::names_reporter;
    else if (name == "-c")
        o.summary = report::count_reporter;
    else if (name == "-q")
        o.summary = report::quiet_reporter;
    else if (name == "--no-unpack")
        o.limits.unpack = false;
    else if (name == "-0" || name == "--null")
        o.null = true;
    else
        return false;
    return true;
}

// An option with a value into o: "" when taken, else what is wrong.
std::string valued(const GivenOption &given, Options &o)
{
    const std::string_view value = given.value;
    if (given.name == "-e") {
        o.prefixes.emplace_back(value);
    } else if (given.name == "--format") {
        const report::FormatRow *row = report::format_named(value);
        if (row == nullptr)
            return "unknown format " + echoed(value) + ": " +
                   report::format_names();
        o.format = row->make;
    } else if (given.name == "--exclude") {
        o.selection.excluded.emplace_back(value);
    } else if (given.name == "--include") {
        o.selection.included.emplace_back(value);
    } else if (given.name == "--exclude-dir") {
        o.selection.excluded_dirs.emplace_back(value);
    } else if (given.name == "--files-from") {
        o.files_from = value;
    } else if (given.name == "--shard") {
        const auto shard = select::shard_named(value);
        if (!shard)
            return bad("--shard", value) + ": K/N with 1 <= K <= N";
        o.selection.shard = *shard;
    } else if (given.name == "--max-size") {
        const auto size = size_within(value, 1, UINT64_MAX);
        if (!size)
            return bad("--max-size", value);
        o.limits.size = *size;
    } else if (given.name == "--max-total") {
        const auto total = size_within(value, 1, UINT64_MAX);
        if (!total)
            return bad("--max-total", value);
        o.limits.total = *total;
    } else {
        const auto depth = size_within(value, 0, 1000);
        if (!depth)
            return bad("--max-depth", value);
        o.limits.depth = *depth;
    }
    return "";
}

// What is wrong with the options together, or "": -l, -c and -q are one
// choice, and none of them writes findings for --format to shape.
std::string conflict(const CommandLine &line)
{
    std::string summary;
    std::string_view format;
    for (const GivenOption &given : line.options) {
        const std::string_view name = given.name;
        if (name == "-l" || name == "-c" || name == "-q") {
            if (!summary.empty() && summary != name)
                return "scan takes one of " + summary + " and " +
                       std::string(name);
            summary = name;
        } else if (name == "--format") {
            format = given.value;
        }
    }
    if (!summary.empty() && !format.empty() && format != "text")
        return "scan " + summary + " writes no findings: it takes no --format";
    const bool null = line.has("-0") || line.has("--null");
    if (null && summary != "-l" && !line.has("--files-from"))
        return "scan -0 goes with -l or --files-from";
    return "";
}

// What is wrong with the operands and the list of names together, or "".
std::string operands_wrong(const std::vector<char *> &operands,
                           const Options &o)
{
    if (operands.empty() && o.files_from.empty())
        return "scan needs at least one PATH";
    const bool stdin_operand =
        std::any_of(operands.begin(), operands.end(),
                    [](const char *a) { return std::string_view(a) == "-"; });
    if (stdin_operand && o.files_from == "-")
        return "scan reads standard input once: as the file - or as "
               "--files-from=-, not both";
    return "";
}

} // namespace

std::optional<std::vector<char *>> parse_options(int argc, char **argv,
                                                 Options &o)
{
    auto line = parse_command_line("scan", argc, argv, forms);
    if (!line)
        return std::nullopt;
    if (const std::string wrong = conflict(*line); !wrong.empty()) {
        usage_error(wrong);
        return std::nullopt;
    }
    for (const GivenOption &given : line->options) {
        if (flag(given.name, o))
            continue;
        if (const std::string wrong = valued(given, o); !wrong.empty()) {
            usage_error(wrong);
            return std::nullopt;
        }
    }
    if (const std::string wrong = operands_wrong(line->operands, o);
        !wrong.empty()) {
        usage_error(wrong);
        return std::nullopt;
    }
    return std::move(line->operands);
}

std::unique_ptr<report::Reporter> make_reporter(const Options &o)
{
    if (o.null && o.summary == report::names_reporter)
        return report::null_names_reporter();
    return o.summary != nullptr ? o.summary() : o.format();
}

} // namespace dirwarp::tool::scan
