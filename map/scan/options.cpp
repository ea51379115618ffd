// SPDX-License-Identifier: ISC
//
// options.cpp - scan's options and what is wrong with them.

#include "scan/options.hpp"

#include "common/file_name.hpp"
#include "common/messages.hpp"
#include "scan/report/summary_modes.hpp"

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

// "--format=json", "--format" => "json"
std::optional<std::string_view> value_of(std::string_view arg,
                                         std::string_view name)
{
    if (arg.starts_with(name) && arg.size() > name.size() &&
        arg[name.size()] == '=')
        return arg.substr(name.size() + 1);
    return std::nullopt;
}

// An option without a value into o; false if arg is none.
bool flag(std::string_view arg, Options &o)
{
    if (arg == "-r")
        o.recursive = true;
    else if (arg == "-l")
        o.summary = report::names_reporter;
    else if (arg == "-c")
        o.summary = report::count_reporter;
    else if (arg == "-q")
        o.summary = report::quiet_reporter;
    else if (arg == "--no-unpack")
        o.limits.unpack = false;
    else
        return false;
    return true;
}

// An option with a value into o: "" when taken, else what is wrong.
std::string valued(std::string_view arg, Options &o)
{
    if (const auto name = value_of(arg, "--format")) {
        const report::FormatRow *row = report::format_named(*name);
        if (row == nullptr)
            return "unknown format " + echoed(*name) + ": " +
                   report::format_names();
        o.format = row->make;
    } else if (const auto s = value_of(arg, "--max-size")) {
        const auto size = size_within(*s, 1, UINT64_MAX);
        if (!size)
            return bad("--max-size", *s);
        o.limits.size = *size;
    } else if (const auto d = value_of(arg, "--max-depth")) {
        const auto depth = size_within(*d, 0, 1000);
        if (!depth)
            return bad("--max-depth", *d);
        o.limits.depth = *depth;
    } else {
        return "unknown option " + echoed(arg) + " for scan";
    }
    return "";
}

} // namespace

int parse_options(int argc, char **argv, Options &o, int &status)
{
    int i = 0;
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--")
            return i + 1;
        if (arg.size() < 2 || arg[0] != '-')
            break;
        std::string wrong;
        if (arg == "-e") {
            if (++i < argc)
                o.prefixes.emplace_back(argv[i]);
            else
                wrong = "-e needs a PREFIX";
        } else if (arg.starts_with("-e")) {
            o.prefixes.emplace_back(arg.substr(2));
        } else if (!flag(arg, o)) {
            wrong = valued(arg, o);
        }
        if (!wrong.empty()) {
            status = usage_error(wrong);
            return -1;
        }
    }
    return i;
}

std::unique_ptr<report::Reporter> make_reporter(const Options &o)
{
    return o.summary != nullptr ? o.summary() : o.format();
}

} // namespace dirwarp::tool::scan
