// SPDX-License-Identifier: ISC
//
// report_sarif.cpp - one SARIF 2.1.0 log of a scan, what code-scanning
// services take in: a rule a kind, each file and member an artifact (a
// member's parent the artifact it lies in), a result a finding.

#include "scan/report/report.hpp"

#include "common/json.hpp"

#include <cstdio>
#include <map>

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

} // namespace

void sarif_log(const std::vector<Finding> &findings,
               const std::vector<ScanError> &errors, std::string &out)
{
    out += R"({"version":"2.1.0",)"
           R"("$schema":"https://json.schemastore.org/sarif-2.1.0.json",)"
           R"("runs":[{"tool":{"driver":{"name":"dirwarp-map",)"
           R"("version":")" DIRWARP_MAP_VERSION R"(",)";
    rules(out);
    out += "}},";
    Artifacts artifacts;
    std::string results = R"("results":[)";
    for (size_t i = 0; i < findings.size(); ++i) {
        if (i > 0)
            results += ',';
        result(findings[i], artifacts, results);
    }
    results += ']';
    artifacts.write(out);
    out += ',' + results;
    out += R"(,"invocations":[{"executionSuccessful":)";
    out += errors.empty() ? "true" : "false";
    out += R"(,"toolExecutionNotifications":[)";
    for (size_t i = 0; i < errors.size(); ++i) {
        if (i > 0)
            out += ',';
        notification(errors[i], out);
    }
    out += "]}]}]}\n";
}

} // namespace dirwarp::tool::report
