// SPDX-License-Identifier: ISC
//
// report_sarif.cpp - one SARIF 2.1.0 log of a scan, what code-scanning
// services take in: a rule a kind, each file and member an artifact (a
// member's parent the artifact it lies in), a result a finding.

#include "scan/report/formats.hpp"
#include "scan/report/report_text.hpp"

#include "common/text/json.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace dirwarp::tool::report {

using search::all_kinds;
using search::Chain;
using search::Finding;
using search::general_hint;
using search::Kind;
using search::kind_summary;
using search::ScanError;

namespace {

// name as a relative URI reference: the bytes that may stand there as
// they are, the others percent-encoded.
std::string uri(std::string_view name)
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
        out += R"(,"help":)";
        text_object(general_hint(k), out);
        out += '}';
    }
    out += ']';
}

// The artifacts of the files and members met, each once, in the order
// met.
class Artifacts {
  public:
    // The index of the innermost member of chain, its containers added
    // before it.
    size_t index(const Chain &chain)
    {
        Chain prefix;
        size_t at = 0;
        for (const std::string &name : chain) {
            prefix.push_back(name);
            const auto [it, added] = indices_.try_emplace(prefix, list_.size());
            if (added)
                list_.emplace_back(name, prefix.size() > 1 ? at : npos);
            at = it->second;
        }
        return at;
    }

    void write(std::string &out) const
    {
        out += R"("artifacts":[)";
        for (size_t i = 0; i < list_.size(); ++i) {
            if (i > 0)
                out += ',';
            out += R"({"location":{"uri":)";
            json_string(uri(list_[i].first), out);
            out += '}';
            if (list_[i].second != npos)
                out += R"(,"parentIndex":)" + std::to_string(list_[i].second);
            out += '}';
        }
        out += ']';
    }

  private:
    static constexpr size_t npos = ~size_t{0};
    std::map<Chain, size_t> indices_;
    std::vector<std::pair<std::string, size_t>> list_;
};

void region(const Finding &f, std::string &out)
{
    out += R"("region":{)";
    if (f.line)
        out += R"("startLine":)" + std::to_string(*f.line) +
               R"(,"startColumn":)" + std::to_string(*f.column);
    else
        out += R"("byteOffset":)" + std::to_string(f.offset) +
               R"(,"byteLength":)" + std::to_string(f.text.size());
    out += '}';
}

void result(const Finding &f, Artifacts &artifacts, std::string &out)
{
    out += R"({"ruleId":")";
    out += kind_name(f.kind);
    out += R"(","ruleIndex":)" + std::to_string(static_cast<size_t>(f.kind));
    out += R"(,"level":"error","message":)";
    std::string message;
    text_finding(f, message);
    message.pop_back();
    text_object(message, out);
    // The region is one of the innermost member, or of the file itself.
    out += R"(,"locations":[{"physicalLocation":{"artifactLocation":{)";
    if (f.path.size() == 1) {
        out += R"("uri":)";
        json_string(uri(f.path.front()), out);
        out += ',';
    }
    out += R"("index":)" + std::to_string(artifacts.index(f.path)) + "},";
    region(f, out);
    out += "}}]";
    if (!f.section.empty()) {
        out += R"(,"properties":{"section":)";
        json_string(f.section, out);
        out += '}';
    }
    out += '}';
}

void notification(const ScanError &e, std::string &out)
{
    out += R"({"level":"error","message":)";
    std::string message;
    text_error(e, message);
    message.pop_back();
    text_object(message, out);
    out += '}';
}

// What a file met, kept for the log.
struct Kept {
    std::vector<Finding> findings;
    std::vector<ScanError> errors;
};

// The files' findings and errors by file number, so in file order.
using KeptFiles = std::map<size_t, Kept>;

// write(item, out) for each item of list in every file, a comma between.
template <class Item, class Write>
void comma_separated(const KeptFiles &files, std::vector<Item> Kept::*list,
                     const Write &write, std::string &out)
{
    bool first = true;
    for (const auto &file : files)
        for (const Item &item : file.second.*list) {
            if (!first)
                out += ',';
            first = false;
            write(item, out);
        }
}

bool any_error(const KeptFiles &files)
{
    return std::any_of(files.begin(), files.end(), [](const auto &file) {
        return !file.second.errors.empty();
    });
}

// The whole log, written after the last file: the artifacts come before
// the results, which name them by index, and are known only once every
// result is.
void log(const KeptFiles &files, std::string &out)
{
    out += R"({"version":"2.1.0",)"
           R"("$schema":"https://json.schemastore.org/sarif-2.1.0.json",)"
           R"("runs":[{"tool":{"driver":{"name":"dirwarp-map",)"
           R"("version":")" DIRWARP_MAP_VERSION R"(",)";
    rules(out);
    out += "}},";
    Artifacts artifacts;
    std::string results = R"("results":[)";
    comma_separated(
        files, &Kept::findings,
        [&](const Finding &f, std::string &to) { result(f, artifacts, to); },
        results);
    results += ']';
    artifacts.write(out);
    out += ',' + results;
    out += R"(,"invocations":[{"executionSuccessful":)";
    out += any_error(files) ? "false" : "true";
    out += R"(,"toolExecutionNotifications":[)";
    comma_separated(files, &Kept::errors, notification, out);
    out += "]}]}]}\n";
}

class SarifFile final : public FileReport {
  public:
    SarifFile(std::mutex &mutex, KeptFiles &files, size_t k)
        : mutex_(mutex), files_(files), k_(k)
    {
    }

    void finding(Finding &&f, std::string & /*out*/) override
    {
        kept_.findings.push_back(std::move(f));
    }
    void error(ScanError &&e, std::string & /*out*/) override
    {
        kept_.errors.push_back(std::move(e));
    }
    // Handed over under the lock once, not a finding at a time.
    void end_file(std::string & /*out*/) override
    {
        if (kept_.findings.empty() && kept_.errors.empty())
            return;
        const std::lock_guard lock(mutex_);
        files_[k_] = std::move(kept_);
    }

  private:
    std::mutex &mutex_;
    KeptFiles &files_;
    size_t k_;
    Kept kept_;
};

class Sarif final : public Reporter {
  public:
    std::unique_ptr<FileReport> begin_file(size_t k,
                                           std::string_view /*name*/) override
    {
        return std::make_unique<SarifFile>(mutex_, files_, k);
    }
    void end_run(const Totals & /*totals*/, std::string &out) override
    {
        log(files_, out);
    }

  private:
    std::mutex mutex_;
    KeptFiles files_;
};

} // namespace

std::unique_ptr<Reporter> sarif_reporter()
{
    return std::make_unique<Sarif>();
}

} // namespace dirwarp::tool::report
