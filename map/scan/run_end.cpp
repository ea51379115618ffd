// SPDX-License-Identifier: ISC
//
// run_end.cpp - what scan says of a run once its report is out.

#include "scan/run_end.hpp"

#include "common/files/retried.hpp"
#include "common/messages.hpp"
#include "common/output.hpp"
#include "common/text/file_name.hpp"
#include "common/text/plural.hpp"

#include <dirwarp/map.hpp>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <numeric>

#include <fcntl.h>
#include <unistd.h>

namespace dirwarp::tool::scan {

namespace {

// what is given in the singular, and plural(n) supplies the ending: 1 gives "1 file", 0 gives "0
// files".
std::string counted(uint64_t n, const char *what)
{
    return std::to_string(n) + " " + what + plural(n);
}

// Sums over the entries left in the baseline: entries with 2, 0 and 1 absent give 3. Without a
// baseline it is 0, so callers need no test before the call.
uint64_t absent_count(const Scan &scan)
{
    if (scan.baseline == nullptr)
        return 0;
    const auto left = scan.baseline->left();
    // accumulate sums in the type of its initial value, so a plain 0 would narrow the total to int
    // at each step.
    return std::accumulate(
        left.begin(), left.end(), uint64_t{0},
        [](uint64_t n, const baseline::Left &l) { return n + l.absent; });
}

// An entry as a line shows it: "a.deb!x: text \"/b/y\" of \"/b\"".
std::string entry_shown(const baseline::Key &k)
{
    // The ":" before the section is written only when there is one, so an entry without a section
    // goes from its path straight to ": " and the kind.
    return shown_chain(k.path) +
           (k.section.empty() ? "" : ":" + shown_name(k.section)) + ": " +
           std::string(kind_name(k.kind)) + " " + dirwarp::quote(k.text) +
           " of " + dirwarp::quote(k.prefix);
}

// An element as the findings name it: "element 2 \"/x\"" or, for -e,
// "prefix \"/x\"".
std::string element_shown(const Scan &scan, size_t i)
{
    return (scan.prefixes.numbered ? "element " + std::to_string(i)
                                   : std::string("prefix")) +
           " " + dirwarp::quote(scan.prefixes.prefix[i]);
}

} // namespace

std::string summary_line(const Scan &scan)
{
    std::string line = counted(scan.files_read, "file") + ", " +
                       counted(scan.members, "member") + ": " +
                       counted(scan.findings, "finding");
    // New and unchanged split the findings counted before the parenthesis; absent ones are entries
    // of the baseline that were not found, and so are not part of that number.
    if (scan.baseline != nullptr)
        line += " (" + std::to_string(scan.fresh) + " new, " +
                std::to_string(scan.unchanged) + " unchanged, " +
                std::to_string(absent_count(scan)) + " absent)";
    return line + ", " + counted(scan.errors, "error");
}

// Both kinds of warning depend on a baseline: without one, an element that matched nothing is
// passed over in silence too.
void baseline_warnings(const Scan &scan)
{
    if (scan.baseline == nullptr)
        return;
    // The stale flag decides, not the absent count: an entry with some findings absent but not
    // marked stale gets no warning, though absent_count includes it.
    for (const baseline::Left &left : scan.baseline->left())
        if (left.stale)
            say({.severity = Severity::warning,
                 .named = true,
                 .text = "baseline entry matches nothing any more: " +
                         entry_shown(left.entry->key)});
    // Starts at 1 because prefixes_of puts an empty string in slot 0, so that an index is also the
    // element's number. matched is indexed the same way.
    for (size_t i = 1; i < scan.prefixes.prefix.size(); ++i)
        if (!scan.matched[i])
            say({.severity = Severity::warning,
                 .named = true,
                 .text = element_shown(scan, i) + " matched nothing"});
}

bool write_baseline(const Scan &scan)
{
    // No recorder means that no baseline was asked for. That is success, as end_run turns false
    // into status 2.
    if (scan.recorder == nullptr)
        return true;
    const std::string &path = scan.options.write_baseline;
    // The reasons are those of the baseline read, or of the one about to
    // be replaced.
    std::string error;
    // Declared out here because reasons may point into it until the write is done.
    std::optional<baseline::Baseline> old;
    // A failed read is not reported: old stays empty, reasons becomes null and the new baseline is
    // written without any.
    if (scan.baseline == nullptr)
        old = baseline::Baseline::read(path, error);
    const baseline::Baseline *reasons = scan.baseline != nullptr ? scan.baseline
                                        : old                    ? &*old
                                                                 : nullptr;
    if (scan.recorder->write(path, reasons, error))
        return true;
    say({.named = true, .text = "cannot write the baseline: " + error});
    return false;
}

std::string markdown_escaped(std::string_view s)
{
    std::string out;
    for (const char c : s) {
        // isalnum is undefined for a negative value other than EOF, which a plain char from 0x80
        // up can be; the unsigned value also makes the range test below work.
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass as they are, since a backslash between the bytes of a UTF-8
        // character would break it. Spaces and control characters below them pass too: "a b_c"
        // becomes "a b\_c".
        if (u < 0x80 && u > 0x20 && !std::isalnum(u))
            out += '\\';
        out += c;
    }
    return out;
}

namespace {

// The header, the rule and the row grow side by side and are joined at the end, so a column added
// to one must be added to the other two at the same place.
std::string step_markdown(const Scan &scan)
{
    std::string md = "### dirwarp-map scan\n\n";
    md += "| files | members | findings | errors |";
    std::string rule = "|---:|---:|---:|---:|";
    std::string row = "| " + std::to_string(scan.files_read) + " | " +
                      std::to_string(scan.members) + " | " +
                      std::to_string(scan.findings) + " | " +
                      std::to_string(scan.errors) + " |";
    if (scan.baseline != nullptr) {
        md += " new | unchanged | absent |";
        rule += "---:|---:|---:|";
        row += " " + std::to_string(scan.fresh) + " | " +
               std::to_string(scan.unchanged) + " | " +
               std::to_string(absent_count(scan)) + " |";
    }
    md += "\n" + rule + "\n" + row + "\n";
    const auto first = scan.first_found();
    if (!first.empty()) {
        md += "\nFindings in:\n\n";
        for (const auto &[name, count] : first)
            md += "- " + markdown_escaped(shown_name(name)) + ": " +
                  counted(count, "finding") + "\n";
        // first may hold fewer files than had findings. With 25 found and 20 listed, the line
        // reads "and 5 files more"; the test also keeps the unsigned subtraction from wrapping.
        if (scan.files_found > first.size())
            md += "- and " + counted(scan.files_found - first.size(), "file") +
                  " more\n";
    }
    if (scan.baseline != nullptr)
        for (const baseline::Left &left : scan.baseline->left())
            if (left.stale)
                md += "\nStale baseline entry: " +
                      markdown_escaped(entry_shown(left.entry->key)) + "\n";
    // The blank line at the end keeps text appended later from running on into this summary's last
    // paragraph or list.
    return md + "\n";
}

} // namespace

void step_summary(const Scan &scan)
{
    const char *path = getenv("GITHUB_STEP_SUMMARY");
    // Unset and empty are treated alike, and no summary is built.
    if (path == nullptr || *path == '\0')
        return;
    const std::string md = step_markdown(scan);
    // O_APPEND keeps what the file already holds, and O_CREAT makes it when it is not there yet.
    const int fd = retried([&] {
        return open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    });
    // errno is kept at once, before a later call can change it.
    int err = fd < 0 ? errno : 0;
    if (fd >= 0) {
        // Here 0 from write_all means failure, unlike the result of close below.
        if (write_all(fd, md.data(), md.size()) == 0)
            err = errno;
        // close can report a write that failed late, so its result counts, but it does not replace
        // an earlier error, which is nearer the cause.
        if (close(fd) != 0 && err == 0)
            err = errno;
    }
    // Only a warning: nothing is returned, so a summary that could not be appended leaves the exit
    // status as it was.
    if (err != 0)
        say({.severity = Severity::warning,
             .named = true,
             .about = shown_name(path),
             .text = "cannot append the step summary",
             .err = err});
}

} // namespace dirwarp::tool::scan
