// SPDX-License-Identifier: ISC
//
// report_sarif.cpp - one SARIF 2.1.0 log of a scan, what code-scanning
// services take in: a rule a kind, a result a finding, each with the URI
// of the file it lies in, a member's chain as its logical location, and
// the finding's fingerprint.
//
// The results and the notifications of the errors are spooled as they come
// to an unnamed temporary file, each file's in its own segments, and the
// log is written from there after the last file in file order: memory
// holds a block a file being searched and a line a segment, whatever the
// number of findings.

#include "scan/report/formats.hpp"
#include "scan/report/report_text.hpp"

#include "common/files/unnamed_file.hpp"
#include "common/messages.hpp"
#include "common/output.hpp"
#include "common/text/json.hpp"

#include <dirwarp/map.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include <unistd.h>

namespace dirwarp::tool::report {

using search::all_kinds;
using search::Chain;
using search::Finding;
using search::general_hint;
using search::Kind;
using search::kind_summary;
using search::ScanError;

namespace {

// The base of the relative URIs, when --uri-base gives one.
constexpr std::string_view base_id = "SRCROOT";

// A block of a file's results or notifications goes to the spool at this
// size; a tail of the log is written out at flush_size.
constexpr size_t spill_size = size_t{1} << 16;
constexpr size_t flush_size = size_t{1} << 20;

// name's bytes in a URI: those that may stand there as they are, the
// others percent-encoded.
std::string uri_escaped(std::string_view name)
{
    std::string out;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
            c == '~' || c == '/') {
            out += ch;
        } else {
            char escape[4];
            snprintf(escape, sizeof escape, "%%%02X", c);
            out += escape;
        }
    }
    return out;
}

// path with "." segments and doubled slashes gone and ".." taken back
// where it can be, by the name alone:
//   "./a//b/../c" => "a/c"      "/x/./y" => "/x/y"      "../a" => "../a"
std::string tidy(std::string_view path)
{
    const bool absolute = path.starts_with('/');
    std::vector<std::string_view> kept;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path.remove_prefix(slash == std::string_view::npos ? path.size()
                                                           : slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == ".." && !kept.empty() && kept.back() != "..")
            kept.pop_back();
        else if (part != ".." || !absolute)
            kept.push_back(part);
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < kept.size(); ++i)
        out += std::string(i > 0 ? "/" : "") + std::string(kept[i]);
    return out.empty() ? "." : out;
}

// The artifact location of the file named name: relative to the base
// when there is one and the file lies under it, else as named (a relative
// reference, or a file: URI for an absolute name).
void artifact_location(std::string_view name, const Style &style,
                       std::string &out)
{
    std::string path = tidy(name);
    if (!style.uri_base.empty()) {
        path = tidy(path.starts_with('/') ? path : style.working_dir + path);
        if (path.starts_with(style.uri_base)) {
            out += R"({"uri":)";
            json_string(uri_escaped(path.substr(style.uri_base.size())), out);
            out += R"(,"uriBaseId":")";
            out += base_id;
            out += "\"}";
            return;
        }
    }
    out += R"({"uri":)";
    json_string(path.starts_with('/') ? "file://" + uri_escaped(path)
                                      : uri_escaped(path),
                out);
    out += '}';
}

void text_object(std::string_view text, std::string &out)
{
    out += R"({"text":)";
    json_string(text, out);
    out += '}';
}

void rules(std::string &out)
{
    out += R"("rules":[)";
    for (const Kind k : all_kinds) {
        if (k != all_kinds.front())
            out += ',';
        out += R"({"id":")";
        out += kind_name(k);
        out += R"(","shortDescription":)";
        text_object(kind_summary(k), out);
        out += R"(,"fullDescription":)";
        text_object(std::string(kind_summary(k)) +
                        ": a name that begins with a directory of the "
                        "machine that built the file, which the file "
                        "should not carry where it is installed; " +
                        general_hint(k),
                    out);
        out += R"(,"help":)";
        text_object(general_hint(k), out);
        out += R"(,"defaultConfiguration":{"level":"error"}})";
    }
    out += ']';
}

// Where a finding lies: the outer file, with a region only where the
// finding's place is one in that file (a line of it, or an offset in it
// outside any section); a member's chain as the logical location.
void location(const Finding &f, const Style &style, std::string &out)
{
    out += R"("locations":[{"physicalLocation":{"artifactLocation":)";
    artifact_location(f.path.front(), style, out);
    if (f.path.size() == 1 && f.line)
        out += R"(,"region":{"startLine":)" + std::to_string(*f.line) +
               R"(,"startColumn":)" + std::to_string(*f.column) + '}';
    else if (f.path.size() == 1 && f.section.empty())
        out += R"(,"region":{"byteOffset":)" + std::to_string(f.offset) +
               R"(,"byteLength":)" + std::to_string(f.text.size()) + '}';
    out += '}';
    if (f.path.size() > 1) {
        std::string chain;
        for (size_t i = 1; i < f.path.size(); ++i)
            chain += (i > 1 ? "!" : "") + f.path[i];
        out += R"(,"logicalLocations":[{"name":)";
        json_string(f.path.back(), out);
        out += R"(,"fullyQualifiedName":)";
        json_string(chain, out);
        out += '}';
        out += ']';
    }
    out += "}]";
}

// What the location leaves out: the member chain as its names, the
// section, the offset in the member or the section, a member's line.
void properties(const Finding &f, std::string &out)
{
    if (f.path.size() == 1 && f.section.empty())
        return;
    out += R"(,"properties":{)";
    if (f.path.size() > 1) {
        out += R"("members":[)";
        for (size_t i = 1; i < f.path.size(); ++i) {
            if (i > 1)
                out += ',';
            json_string(f.path[i], out);
        }
        out += "],";
    }
    if (!f.section.empty()) {
        out += R"("section":)";
        json_string(f.section, out);
        out += ',';
    }
    if (f.line)
        out += R"("line":)" + std::to_string(*f.line) + R"(,"column":)" +
               std::to_string(*f.column);
    else
        out += R"("offset":)" + std::to_string(f.offset);
    out += '}';
}

void fingerprint_of(const baseline::Key &key, std::string &out)
{
    out += R"(,"partialFingerprints":{"dirwarpFinding/v1":")";
    out += baseline::fingerprint(key);
    out += "\"}";
}

void baseline_state(State state, std::string &out)
{
    if (state == State::none)
        return;
    out += R"(,"baselineState":")";
    out += baseline::state_name(state);
    out += '"';
}

void result(const Finding &f, State state, const Style &style, std::string &out)
{
    out += R"(,{"ruleId":")";
    out += kind_name(f.kind);
    out += R"(","ruleIndex":)" + std::to_string(static_cast<size_t>(f.kind));
    out += R"(,"level":"error","message":)";
    std::string message;
    text_finding(f, message);
    message.pop_back();
    text_object(message, out);
    out += ',';
    location(f, style, out);
    fingerprint_of(baseline::key_of(f), out);
    baseline_state(state, out);
    properties(f, out);
    out += '}';
}

// An entry of the baseline that the run did not find as often as it
// counts.
void absent_result(const baseline::Left &left, const Style &style,
                   std::string &out)
{
    const baseline::Key &key = left.entry->key;
    out += R"(,{"ruleId":")";
    out += kind_name(key.kind);
    out += R"(","ruleIndex":)" + std::to_string(static_cast<size_t>(key.kind));
    out += R"(,"level":"note","message":)";
    text_object("in the baseline, not found any more: " +
                    dirwarp::quote(key.text),
                out);
    out += R"(,"locations":[{"physicalLocation":{"artifactLocation":)";
    artifact_location(key.path.front(), style, out);
    out += "}}]";
    fingerprint_of(key, out);
    baseline_state(State::absent, out);
    out += R"(,"properties":{"count":)" + std::to_string(left.absent) +
           R"(,"stale":)" + (left.stale ? "true" : "false") + '}';
    out += '}';
}

void notification(const ScanError &e, std::string &out)
{
    out += R"(,{"level":"error","message":)";
    std::string message;
    text_error(e, message);
    message.pop_back();
    text_object(message, out);
    out += '}';
}

// The results and notifications of every file, each item beginning with
// a comma, in segments of the unnamed file by file and kind.
class Spool {
  public:
    enum Part { results, notifications };

    Spool() = default;
    Spool(const Spool &) = delete;
    Spool &operator=(const Spool &) = delete;
    ~Spool()
    {
        if (fd_ >= 0)
            close(fd_);
    }

    // text, part of file k's, added at the end of the spool; text emptied.
    void add(size_t k, Part part, std::string &text)
    {
        if (text.empty())
            return;
        const std::lock_guard lock(mutex_);
        if (fd_ < 0)
            fd_ = unnamed_temp_file();
        if (fd_ < 0 || write_all(fd_, text.data(), text.size()) == 0)
            fatal("failed to spool the SARIF log to a temporary file");
        segments_.push_back({k, part, size_, text.size()});
        size_ += text.size();
        text.clear();
    }

    [[nodiscard]] bool any(Part part) const
    {
        return std::any_of(segments_.begin(), segments_.end(),
                           [&](const Segment &s) { return s.part == part; });
    }

    // The items of part in file order into out, the first one's comma
    // left out; flush called as out grows.  Once every file is ended.
    void copy(Part part, bool &first, std::string &out,
              const std::function<void(std::string &)> &flush)
    {
        std::stable_sort(
            segments_.begin(), segments_.end(),
            [](const Segment &a, const Segment &b) { return a.file < b.file; });
        for (const Segment &s : segments_)
            if (s.part == part)
                copy_segment(s, first, out, flush);
    }

  private:
    struct Segment {
        size_t file;
        Part part;
        uint64_t offset;
        uint64_t size;
    };

    void copy_segment(const Segment &s, bool &first, std::string &out,
                      const std::function<void(std::string &)> &flush) const
    {
        char block[spill_size];
        for (uint64_t done = 0; done < s.size;) {
            const size_t want = static_cast<size_t>(
                std::min<uint64_t>(sizeof block, s.size - done));
            const ssize_t n =
                pread(fd_, block, want, static_cast<off_t>(s.offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                fatal("failed to read the SARIF log back from its "
                      "temporary file");
            const size_t skip = first ? 1 : 0;
            first = false;
            out.append(block + skip, static_cast<size_t>(n) - skip);
            done += static_cast<uint64_t>(n);
            if (out.size() >= flush_size)
                flush(out);
        }
    }

    std::mutex mutex_;
    int fd_ = -1;
    uint64_t size_ = 0;
    std::vector<Segment> segments_;
};

void head(const Style &style, std::string &out)
{
    out += R"({"version":"2.1.0",)"
           R"("$schema":"https://json.schemastore.org/sarif-2.1.0.json",)"
           R"("runs":[{"tool":{"driver":{"name":"dirwarp-map",)"
           R"("version":")" DIRWARP_MAP_VERSION R"(",)"
           R"("informationUri":")" DIRWARP_INFORMATION_URI R"(",)";
    rules(out);
    out += "}},";
    if (!style.uri_base.empty()) {
        out += R"("originalUriBaseIds":{")";
        out += base_id;
        out += R"(":{"uri":)";
        json_string("file://" + uri_escaped(style.uri_base), out);
        out += "}},";
    }
}

class SarifFile final : public FileReport {
  public:
    SarifFile(Spool &spool, const Style &style, size_t k)
        : spool_(spool), style_(style), k_(k)
    {
    }

    void finding(Finding &&f, State state, std::string & /*out*/) override
    {
        result(f, state, style_, results_);
        if (results_.size() >= spill_size)
            spool_.add(k_, Spool::results, results_);
    }
    void error(ScanError &&e, std::string & /*out*/) override
    {
        notification(e, notes_);
        if (notes_.size() >= spill_size)
            spool_.add(k_, Spool::notifications, notes_);
    }
    void end_file(std::string & /*out*/) override
    {
        spool_.add(k_, Spool::results, results_);
        spool_.add(k_, Spool::notifications, notes_);
    }

  private:
    Spool &spool_;
    const Style &style_;
    size_t k_;
    std::string results_;
    std::string notes_;
};

class Sarif final : public Reporter {
  public:
    // The base made absolute and tidy, ending in '/'.
    explicit Sarif(Style style) : style_(std::move(style))
    {
        std::string &base = style_.uri_base;
        if (base.empty())
            return;
        base = tidy(base.starts_with('/') ? base : style_.working_dir + base);
        if (base != "/")
            base += '/';
    }

    std::unique_ptr<FileReport> begin_file(size_t k,
                                           std::string_view /*name*/) override
    {
        return std::make_unique<SarifFile>(spool_, style_, k);
    }

    // The results come before the notifications, which the invocation
    // holds after them.
    void end_run(const RunEnd &end, std::string &out) override
    {
        head(style_, out);
        out += R"("results":[)";
        bool first = true;
        spool_.copy(Spool::results, first, out, end.flush);
        if (end.baseline != nullptr) {
            std::string absent;
            for (const baseline::Left &left : end.baseline->left()) {
                absent_result(left, style_, absent);
                if (first) {
                    absent.erase(0, 1);
                    first = false;
                }
                out += absent;
                absent.clear();
                if (out.size() >= flush_size)
                    end.flush(out);
            }
        }
        out += R"(],"invocations":[{"executionSuccessful":)";
        out += spool_.any(Spool::notifications) || !end.walk_complete ? "false"
                                                                      : "true";
        out += R"(,"toolExecutionNotifications":[)";
        first = true;
        spool_.copy(Spool::notifications, first, out, end.flush);
        if (!end.walk_complete) {
            out += first ? "" : ",";
            out += R"({"level":"error","message":)";
            text_object("a directory could not be read, or was met again "
                        "below itself: not every file was searched",
                        out);
            out += '}';
        }
        out += "]}]}]}\n";
    }

  private:
    Style style_;
    Spool spool_;
};

} // namespace

std::unique_ptr<Reporter> sarif_reporter(const Style &style)
{
    return std::make_unique<Sarif>(style);
}

} // namespace dirwarp::tool::report
