// SPDX-License-Identifier: ISC
//
// options.cpp - scan's options and what is wrong with them.

#include "scan/options.hpp"

#include "common/command_line.hpp"
#include "common/files/directory.hpp"
#include "common/messages.hpp"
#include "common/text/file_name.hpp"
#include "scan/report/summary_modes.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>

#include <unistd.h>

namespace dirwarp::tool::scan {

namespace {

// A size such as 4096, 64K, 4M or 4G.
std::optional<uint64_t> size_value(std::string_view text)
{
    uint64_t n = 0;
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), n);
    // An unsigned from_chars takes no sign and no leading space, so "-1", " 5" and "K" all fail
    // here, as does a number too large for 64 bits.
    if (ec != std::errc() || end == text.data())
        return std::nullopt;
    // What follows the digits must be one whole unit: "64K" leaves "K", while "64KB" and "64k" are
    // refused below.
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
    // Checked before the shift, which would silently drop high bits. With G the largest n is
    // 17179869183; one more is refused rather than wrapping to 0.
    if (n > (UINT64_MAX >> shift))
        return std::nullopt;
    return n << shift;
}

// A size from least to most.
std::optional<uint64_t> size_within(std::string_view text, uint64_t least,
                                    uint64_t most)
{
    const auto n = size_value(text);
    // Both bounds are inclusive, and a malformed size gives the same empty result as one out of
    // range.
    if (!n || *n < least || *n > most)
        return std::nullopt;
    return n;
}

// The common start of a message about a value; callers append what they would have taken, as in ":
// once or all".
std::string bad(std::string_view option, std::string_view value)
{
    return "bad " + std::string(option) + " " + echoed(value);
}

// The options parse_command_line() is given. One listed without a value name needs its branch in
// flag(), and one with a value name its branch in valued(), where a name not matched falls through
// to --max-depth.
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
    {"--color", "WHEN"},
    {"--hints", "WHICH"},
    {"--uri-base", "DIR"},
    {"--baseline", "FILE"},
    {"--write-baseline", "FILE"},
    {"--fail-on", "WHICH"},
    {"--progress"},
    {"--no-progress"},
    {"--summary"},
    {"--no-summary"},
};

// The colours of GREP_COLORS where it sets them (ms or mt, fn, ln, se),
// each a list of SGR numbers; the rest as grep has them.
//   "ms=01;32:fn=:ln=33" => match 01;32, file unmarked, line 33
report::Colors colors_from(const char *grep_colors)
{
    report::Colors c;
    // A string_view must not be built from a null pointer, so an unset variable is read as an
    // empty list and the defaults stand.
    std::string_view rest = grep_colors != nullptr ? grep_colors : "";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string_view item = rest.substr(0, colon);
        // The last item has no colon. There npos + 1 would wrap to 0, nothing would be removed and
        // the loop would never end, so the whole rest is dropped instead.
        rest.remove_prefix(colon == std::string_view::npos ? rest.size()
                                                           : colon + 1);
        const size_t eq = item.find('=');
        // Items without a value, such as grep's bare "rv" and "ne", are passed over.
        if (eq == std::string_view::npos)
            continue;
        const std::string_view name = item.substr(0, eq);
        const std::string_view value = item.substr(eq + 1);
        // Any character but digits and semicolons drops the item, leaving the colour as it was. An
        // empty value passes, which is how "fn=" leaves the file name unmarked.
        if (value.find_first_not_of("0123456789;") != std::string_view::npos)
            continue;
        // ms and mt set the same field, so the later of them in the list wins.
        if (name == "ms" || name == "mt")
            c.match = value;
        else if (name == "fn")
            c.file = value;
        else if (name == "ln")
            c.line = value;
        else if (name == "se")
            c.separator = value;
    }
    return c;
}

// --color=WHEN: auto marks when standard output is a terminal that is not
// a dumb one.
std::optional<bool> color_wanted(std::string_view when)
{
    if (when == "always")
        return true;
    if (when == "never")
        return false;
    // An unknown word gives nullopt, which the caller must keep apart from false, "no colours".
    if (when != "auto")
        return std::nullopt;
    const char *term = getenv("TERM");
    // An unset or empty TERM counts as a terminal without colours, like "dumb".
    return isatty(STDOUT_FILENO) == 1 && term != nullptr && *term != '\0' &&
           std::string_view(term) != "dumb";
}

// An option without a value into o; false if it is none.
bool flag(std::string_view name, Options &o)
{
    // -l, -c and -q share one field; conflict() has already refused a mix of them, so only repeats
    // of the same one can meet here. For pairs such as --progress and --no-progress the later one
    // wins, and with neither the field stays nullopt.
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
    else if (name == "--progress" || name == "--no-progress")
        o.progress = name == "--progress";
    else if (name == "--summary" || name == "--no-summary")
        o.summary_line = name == "--summary";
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
        // Globs add up over repeated options, in the order given, as the prefixes of -e do; single
        // settings such as --shard are replaced by the later one.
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
    } else if (given.name == "--color") {
        const auto wanted = color_wanted(value);
        if (!wanted)
            return bad("--color", value) + ": auto, always or never";
        // parse_options() may already have set colours as for auto, so "never" has to clear them,
        // not merely leave them alone.
        o.style.colors = *wanted
                             ? std::optional(colors_from(getenv("GREP_COLORS")))
                             : std::nullopt;
    } else if (given.name == "--hints") {
        if (value != "all" && value != "once")
            return bad("--hints", value) + ": once or all";
        o.style.all_hints = value == "all";
    } else if (given.name == "--uri-base") {
        if (value.empty())
            return bad("--uri-base", value);
        // Only a relative base depends on the working directory: "src" is refused when it cannot
        // be had, while "/src" is still taken.
        o.style.working_dir = working_dir();
        if (o.style.working_dir.empty() && !value.starts_with('/'))
            return "--uri-base: the working directory cannot be had";
        o.style.uri_base = value;
    } else if (given.name == "--baseline" || given.name == "--write-baseline") {
        if (value.empty())
            return bad(given.name, value);
        (given.name == "--baseline" ? o.baseline : o.write_baseline) = value;
        // Joined with the earlier value so that a --write-baseline after --baseline does not
        // switch this off again.
        o.style.baseline = o.style.baseline || given.name == "--baseline";
    } else if (given.name == "--fail-on") {
        if (value != "new" && value != "any")
            return bad("--fail-on", value) + ": new or any";
        o.fail_on = value == "new" ? FailOn::fresh : FailOn::any;
    } else if (given.name == "--max-size") {
        // 0 is refused, as it is for --max-total; the upper bound is whatever 64 bits hold.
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
        // The one name left is --max-depth. It is read as a size, so a unit parses too, but "1K"
        // is 1024 and over the limit of 1000. Unlike the sizes, 0 is allowed.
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
            // Repeating one option is fine: "-l -l" passes, "-l -c" does not.
            if (!summary.empty() && summary != name)
                return "scan takes one of " + summary + " and " +
                       std::string(name);
            summary = name;
        } else if (name == "--format") {
            // The last --format counts, as it does when the options are applied.
            format = given.value;
        }
    }
    // The value is not yet looked up here, so with -l even an unknown format gets this message
    // rather than the list of names.
    if (!summary.empty() && !format.empty() && format != "text")
        return "scan " + summary + " writes no findings: it takes no --format";
    const bool null = line.has("-0") || line.has("--null");
    // NUL ends names, so it needs names to apply to: those written by -l or those read by
    // --files-from.
    if (null && summary != "-l" && !line.has("--files-from"))
        return "scan -0 goes with -l or --files-from";
    return "";
}

// What is wrong with the operands and the list of names together, or "".
std::string operands_wrong(const std::vector<char *> &operands,
                           const Options &o)
{
    // Either source of names is enough, so operands may be empty when a list is given.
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

// The order of the steps matters: conflicts between options first, then defaults taken from the
// terminal, then the options over those defaults, then the operands. After a failure o may be
// partly filled, so it is of use only when operands are returned.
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
    // Each line with its hint unless people read the lines on a terminal,
    // or --hints says.
    o.style.all_hints = isatty(STDOUT_FILENO) != 1;
    // Colours as --color=auto, unless it says otherwise.
    if (*color_wanted("auto"))
        o.style.colors = colors_from(getenv("GREP_COLORS"));
    // Applied in the order given, after the defaults above, which would otherwise overwrite what
    // --hints and --color set.
    for (const GivenOption &given : line->options) {
        if (flag(given.name, o))
            continue;
        if (const std::string wrong = valued(given, o); !wrong.empty()) {
            usage_error(wrong);
            return std::nullopt;
        }
    }
    // Only now is o.files_from known, which decides whether operands may be missing and whether
    // "-" is named twice.
    if (const std::string wrong = operands_wrong(line->operands, o);
        !wrong.empty()) {
        usage_error(wrong);
        return std::nullopt;
    }
    // The operands are a member of line, not a local variable, so without the move they would be
    // copied.
    return std::move(line->operands);
}

std::unique_ptr<report::Reporter> make_reporter(const Options &o)
{
    // -0 changes the output only with -l. Given for --files-from alone, it leaves the choice of
    // reporter below as it is.
    if (o.null && o.summary == report::names_reporter)
        return report::null_names_reporter(o.style);
    // A summary option takes precedence over the format; null means none was given.
    return o.summary != nullptr ? o.summary(o.style) : o.format(o.style);
}

bool text_form(const Options &o)
{
    // Compares the makers themselves, so it holds for the default format as well as for an
    // explicit --format=text.
    return o.summary == nullptr && o.format == report::text_reporter;
}

} // namespace dirwarp::tool::scan
