// SPDX-License-Identifier: ISC
//
// report_text.cpp - a finding as one line: the location first, then what
// leaked and what to do; the text form, those lines alone, and after the
// last file each hint once, unless every line is to carry its own.
//
// The hints go at the end rather than on the first line that needs one:
// the lines of a file may be written by several threads at once (a large
// file searched in parts), and which line came first is known only once
// they are all out.

#include "scan/report/report_text.hpp"

#include "scan/report/formats.hpp"
#include "scan/report/line_reporter.hpp"

#include "common/text/file_name.hpp"

#include <dirwarp/map.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>

namespace dirwarp::tool::report {

using search::Finding;
using search::hint;
using search::Kind;
using search::kind_name;
using search::ScanError;

namespace {

// A finding's line costs no allocation of its own where it can: the
// numbers written in place, the names quoted in place when no byte of
// them needs an escape, the file's shown chain kept from its last finding.

void number(uint64_t n, std::string &out)
{
    std::array<char, 24> digits{};
    char *const end = std::to_chars(digits.begin(), digits.end(), n).ptr;
    out.append(digits.begin(), end);
}

// As dirwarp::quote writes bytes: printable ASCII other than a quote and
// a backslash stands as it is.
void quoted(std::string_view bytes, std::string &out)
{
    const bool plain = std::all_of(bytes.begin(), bytes.end(), [](char c) {
        return c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
    });
    if (!plain) {
        out += dirwarp::quote(bytes);
        return;
    }
    out += '"';
    out += bytes;
    out += '"';
}

void chain(const search::Chain &path, std::string &out)
{
    thread_local search::Chain last;
    thread_local std::string shown;
    if (path != last || shown.empty()) {
        last = path;
        shown = shown_chain(path);
    }
    out += shown;
}

// The parts of a line marked with the SGR parameters of each, as grep
// marks them (the line erased to its end after each switch, so that a
// background colour does not run on); nothing without colours.
class Marker {
  public:
    explicit Marker(const std::optional<Colors> &colors)
        : colors_(colors ? &*colors : nullptr)
    {
    }

    void begin(const std::string Colors::*part, std::string &out) const
    {
        if (!on(part))
            return;
        out += "\33[";
        out += colors_->*part;
        out += "m\33[K";
    }
    void end(const std::string Colors::*part, std::string &out) const
    {
        if (on(part))
            out += "\33[m\33[K";
    }
    void separator(std::string &out) const
    {
        begin(&Colors::separator, out);
        out += ':';
        end(&Colors::separator, out);
    }
    void line_number(uint64_t n, std::string &out) const
    {
        begin(&Colors::line, out);
        number(n, out);
        end(&Colors::line, out);
    }

  private:
    [[nodiscard]] bool on(const std::string Colors::*part) const
    {
        return colors_ != nullptr && !(colors_->*part).empty();
    }

    const Colors *colors_;
};

void location(const Finding &f, const Marker &m, std::string &out)
{
    m.begin(&Colors::file, out);
    chain(f.path, out);
    m.end(&Colors::file, out);
    m.separator(out);
    if (f.line) {
        m.line_number(*f.line, out);
        m.separator(out);
        m.line_number(f.column.value_or(0), out);
        return;
    }
    if (!f.section.empty())
        out += shown_name(f.section);
    out += '@';
    number(f.offset, out);
}

// "element 1 \"/b\"", or "prefix \"/b\"" for one given with -e.
std::string element_named(size_t element, std::string_view prefix)
{
    return (element != 0 ? "element " + std::to_string(element)
                         : std::string("prefix")) +
           ' ' + dirwarp::quote(prefix);
}

void line(const Finding &f, const Marker &m, bool with_hint, std::string &out)
{
    location(f, m, out);
    m.separator(out);
    if (f.element != 0) {
        out += " element ";
        number(f.element, out);
    } else {
        out += " prefix";
    }
    out += ' ';
    quoted(f.prefix, out);
    out += ": ";
    out += kind_name(f.kind);
    out += ' ';
    m.begin(&Colors::match, out);
    quoted(f.text, out);
    m.end(&Colors::match, out);
    if (!f.cu.empty() || !f.attribute.empty()) {
        out += " (";
        if (!f.cu.empty())
            out += "cu " + dirwarp::quote(f.cu) +
                   (f.comp_dir.empty() ? ""
                                       : " in " + dirwarp::quote(f.comp_dir)) +
                   (f.attribute.empty() ? "" : ", ");
        out += f.attribute;
        out += ')';
    }
    if (with_hint) {
        out += ": ";
        out += hint(f);
    }
    out += '\n';
}

// A hint as the end of the run lists it, sorted by element, kind and
// text.
using Hint = std::tuple<size_t, std::string, Kind, std::string>;

// The hints the run's lines left out, each once.
class Hints {
  public:
    void add(const Finding &f)
    {
        Hint h{f.element, std::string(f.prefix), f.kind, hint(f)};
        const std::lock_guard lock(mutex_);
        hints_.insert(std::move(h));
    }

    //   "hint: element 1 \"/b\", text: a file written by the build: ..."
    void write(std::string &out) const
    {
        const std::lock_guard lock(mutex_);
        for (const auto &[element, prefix, kind, text] : hints_) {
            out += "hint: " + element_named(element, prefix) + ", ";
            out += kind_name(kind);
            out += ": " + text + "\n";
        }
    }

  private:
    mutable std::mutex mutex_;
    std::set<Hint> hints_;
};

// A file's lines; with a baseline, the new findings alone.
class TextFile final : public FileReport {
  public:
    TextFile(const Style &style, Hints &hints) : style_(style), hints_(hints) {}

    void finding(Finding &&f, State state, std::string &out) override
    {
        if (state == State::unchanged)
            return;
        line(f, Marker(style_.colors), style_.all_hints, out);
        if (!style_.all_hints)
            hints_.add(f);
    }
    // An error is on standard error alone.
    void error(ScanError && /*e*/, std::string & /*out*/) override {}
    void end_file(std::string & /*out*/) override {}

  private:
    const Style &style_;
    Hints &hints_;
};

// A line reporter, whose lines a file's parts may write at once; its own
// reports, so as to gather the hints.
class Text final : public LineReporter {
  public:
    explicit Text(Style style)
        : LineReporter(text_finding_as_state, nullptr), style_(std::move(style))
    {
    }

    std::unique_ptr<FileReport> begin_file(size_t /*k*/,
                                           std::string_view /*name*/) override
    {
        return std::make_unique<TextFile>(style_, hints_);
    }
    void end_run(const RunEnd & /*end*/, std::string &out) override
    {
        hints_.write(out);
    }

  private:
    static void text_finding_as_state(const Finding &f, State /*state*/,
                                      std::string &out)
    {
        text_finding(f, out);
    }

    Style style_;
    Hints hints_;
};

} // namespace

void text_finding(const Finding &f, std::string &out)
{
    line(f, Marker(std::nullopt), true, out);
}

void text_error(const ScanError &e, std::string &out)
{
    out += shown_chain(e.path) + ": " + e.message + "\n";
}

std::unique_ptr<Reporter> text_reporter(const Style &style)
{
    return std::make_unique<Text>(style);
}

} // namespace dirwarp::tool::report
