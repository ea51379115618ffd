// SPDX-License-Identifier: ISC
//
// report.cpp - dirwarp-map report [--format=FORMAT] FILE...: the JSON Lines
// reports of several scans (the shards of one scan, most often) joined
// into one report in any of scan's forms, as one scan of all their files
// would have written it: the files in the order of the reports, the
// totals summed.

#include "report/verbs.hpp"

#include "report/record.hpp"

#include "common/command_line.hpp"
#include "common/exit_status.hpp"
#include "common/files/directory.hpp"
#include "common/files/retried.hpp"
#include "common/input.hpp"
#include "common/messages.hpp"
#include "common/text/file_name.hpp"
#include "scan/report/formats.hpp"
#include "scan/report/report_text.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <variant>

#include <fcntl.h>
#include <unistd.h>

namespace dirwarp::tool::report_verb {

using report::FileReport;
using report::Reporter;
using search::ScanError;

namespace {

// The options the parser is given. option() treats whatever is neither --format nor --hints as
// --uri-base, so a new row here needs a branch of its own there.
constexpr OptionForm forms[] = {
    {"--format", "FORMAT"},
    {"--hints", "WHICH"},
    {"--uri-base", "DIR"},
};

// A line longer than this is no line scan writes.
constexpr size_t max_line = size_t{64} << 20;

// Without --format the first row of the formats table is used.
struct Options {
    report::MakeReporter format = report::formats().front().make;
    report::Style style;
};

// The options into o: "" when taken, else what is wrong.
std::string option(const GivenOption &given, Options &o)
{
    const std::string_view value = given.value;
    if (given.name == "--format") {
        const report::FormatRow *row = report::format_named(value);
        if (row == nullptr)
            return "unknown format " + echoed(value) + ": " +
                   report::format_names();
        o.format = row->make;
    } else if (given.name == "--hints") {
        if (value != "all" && value != "once")
            return "bad --hints " + echoed(value) + ": once or all";
        // Only "all" and "once" get this far, so anything but "all" means once.
        o.style.all_hints = value == "all";
    } else {
        o.style.working_dir = working_dir();
        // A relative DIR needs a working directory to start from: "src" is refused when that is
        // unknown, while "/src" is taken.
        if (value.empty() ||
            (o.style.working_dir.empty() && !value.starts_with('/')))
            return "bad --uri-base " + echoed(value);
        o.style.uri_base = value;
    }
    return "";
}

// The joined run: the records handed to the reporter, a file's report
// begun whenever the outer file changes.
class Join {
  public:
    Join(Reporter &reporter, Output &out) : reporter_(reporter), out_(out) {}

    void take(Record &&r)
    {
        // Skipped matches no branch and so adds nothing to the report.
        if (auto *f = std::get_if<ReadFinding>(&r)) {
            finding(*f);
        } else if (auto *e = std::get_if<ScanError>(&r)) {
            ++errors_;
            // Said before the next line gives the error away, since both its path and its message
            // are used here.
            say({.about = shown_chain(e->path), .text = e->message});
            file(e->path.front()).error(std::move(*e), text_);
        } else if (const auto *t = std::get_if<report::Totals>(&r)) {
            totals_.files += t->files;
            totals_.members += t->members;
            totals_.findings += t->findings;
            totals_.errors += t->errors;
        }
        // Text goes on to out in pieces of about 64 KiB, so a large joined report is not gathered
        // whole in text_.
        if (text_.size() >= (size_t{1} << 16))
            flush(text_);
    }

    // The end of the run; its status.
    int end()
    {
        // The last file has no successor to close it, so it is closed here, before the reporter
        // ends the run with the summed totals.
        if (file_)
            file_->end_file(text_);
        reporter_.end_run({.totals = totals_,
                           .flush = [this](std::string &text) { flush(text); }},
                          text_);
        flush(text_);
        out_.flush();
        // Errors outrank findings. Either an error line or a nonzero count in a summary is enough.
        if (errors_ > 0 || totals_.errors > 0)
            return 2;
        return found_ ? found_status() : success_status;
    }

  private:
    void finding(ReadFinding &r)
    {
        search::Finding &f = r.finding;
        // The record has reached its last place, so views into its strings can be set now. They
        // hold until read_report's loop step ends and the record is destroyed.
        f.prefix = r.prefix;
        f.replacement = r.replacement
                            ? std::optional<std::string_view>(*r.replacement)
                            : std::nullopt;
        // Findings marked unchanged do not affect the status; fresh ones and those without a
        // baseline do.
        found_ = found_ || r.state != baseline::State::unchanged;
        file(f.path.front()).finding(std::move(f), r.state, text_);
    }

    // Only neighbouring records share a file report: outer files a, a, b, a begin three, numbered
    // 0, 1 and 2. As the state outlives an operand, a file that ends one report and starts the
    // next stays one.
    FileReport &file(const std::string &name)
    {
        if (!file_ || name != name_) {
            if (file_)
                file_->end_file(text_);
            // Copied before the caller moves the record that name belongs to.
            name_ = name;
            file_ = reporter_.begin_file(k_++, name_);
        }
        return *file_;
    }

    void flush(std::string &text)
    {
        out_.put(text);
        text.clear();
    }

    Reporter &reporter_;
    Output &out_;
    std::unique_ptr<FileReport> file_;
    std::string name_;
    size_t k_ = 0;
    std::string text_;
    report::Totals totals_;
    uint64_t errors_ = 0;
    bool found_ = false;
};

// Each line of the report named name, open at fd, into join; false when a
// line is none that scan writes or the report ends without its summary,
// said.
bool read_report(int fd, const std::string &name, Join &join)
{
    // Carries an unfinished line from one block to the next.
    std::string line;
    char block[1 << 16];
    size_t number = 0;
    bool summary = false;
    for (;;) {
        const ssize_t n = read_some(fd, block, sizeof block);
        if (n < 0) {
            say({.about = shown_name(name), .err = errno});
            return false;
        }
        if (n == 0)
            break;
        for (const char *p = block; p < block + n;) {
            const char *nl = static_cast<const char *>(
                memchr(p, '\n', static_cast<size_t>(block + n - p)));
            line.append(p, nl != nullptr ? nl : block + n);
            p = nl != nullptr ? nl + 1 : block + n;
            // Checked before the newline is found, so a line without end cannot grow past the
            // limit by more than one block. Finished lines alone are counted in number, hence the
            // + 1.
            if (line.size() > max_line) {
                say({.about =
                         shown_name(name) + ":" + std::to_string(number + 1),
                     .text = "a line longer than scan writes"});
                return false;
            }
            if (nl == nullptr)
                continue;
            ++number;
            std::string error;
            auto record = record_of(line, error);
            if (!record) {
                say({.about = shown_name(name) + ":" + std::to_string(number),
                     .text = error});
                return false;
            }
            // Counted for each report on its own: one shard's summary does not vouch for
            // another's.
            summary =
                summary || std::holds_alternative<report::Totals>(*record);
            join.take(std::move(*record));
            line.clear();
        }
    }
    // Bytes left in line mean the last one had no newline, which is taken as a cut even if they
    // would parse.
    if (!line.empty() || !summary) {
        say({.about = shown_name(name),
             .text = "no summary line at its end: the report is cut short"});
        return false;
    }
    return true;
}

// Standard input is not opened here and so not closed either; a named file is closed whether or
// not its report could be read.
bool read_operand(const char *name, Join &join)
{
    const bool standard_input = std::strcmp(name, "-") == 0;
    const int fd = standard_input ? STDIN_FILENO : retried([&] {
        return open(name, O_RDONLY | O_CLOEXEC);
    });
    if (fd < 0) {
        say({.about = shown_name(name), .err = errno});
        return false;
    }
    const bool read = read_report(fd, standard_input ? "-" : name, join);
    if (!standard_input)
        close(fd);
    return read;
}

} // namespace

int report_verb(int argc, char **argv, Output &out)
{
    auto line = parse_command_line("report", argc, argv, forms);
    if (!line)
        return usage_status;
    Options o;
    // The default depends on where output goes: all hints unless it is a terminal. Set before the
    // options are read, so that --hints overrides it.
    o.style.all_hints = isatty(STDOUT_FILENO) != 1;
    for (const GivenOption &given : line->options)
        if (const std::string wrong = option(given, o); !wrong.empty())
            return usage_error(wrong);
    if (line->operands.empty())
        return usage_error("report needs at least one FILE");
    const auto reporter = o.format(o.style);
    // Declared after the reporter it refers to, so it and its open file report are destroyed
    // first.
    Join join(*reporter, out);
    // Stops at the first operand that fails; those after it are not opened. end() is then skipped,
    // so no closing text or totals are written for a partial join.
    const bool all_read =
        std::all_of(line->operands.begin(), line->operands.end(),
                    [&](const char *name) { return read_operand(name, join); });
    return all_read ? join.end() : refused_status();
}

} // namespace dirwarp::tool::report_verb
