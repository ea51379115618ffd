// SPDX-License-Identifier: ISC
//
// report_json.cpp - findings, errors and the summary as JSON Lines: one
// object a line, its "type" first, so that a reader can take each line as
// it comes.

#include "scan/report/formats.hpp"
#include "scan/report/line_reporter.hpp"

#include "common/text/json.hpp"

namespace dirwarp::tool::report {

using search::Chain;
using search::Finding;
using search::hint;
using search::ScanError;

namespace {

// Appends to out, as the other helpers here do, so a line is built up in one string. Only a
// missing n gives null; a present 0 is written as 0.
void number_or_null(const std::optional<uint64_t> &n, std::string &out)
{
    out += n ? std::to_string(*n) : "null";
}

// Empty stands for "no value" here: a finding outside any section gets "section":null, not an
// empty string.
void string_or_null(std::string_view s, std::string &out)
{
    if (s.empty())
        out += "null";
    else
        json_string(s, out);
}

// The chain as an array, outermost name first: {"a.tgz", "t"} => ["a.tgz","t"]. An empty chain
// gives [].
void path(const Chain &chain, std::string &out)
{
    out += '[';
    for (size_t i = 0; i < chain.size(); ++i) {
        if (i > 0)
            out += ',';
        json_string(chain[i], out);
    }
    out += ']';
}

// The members up to "hint" are on every line, null where there is no value; those after it appear
// only when set. Each member after the first brings its own leading comma, so an optional one can
// be left out without breaking the object.
void json_finding(const Finding &f, State state, std::string &out)
{
    out += R"({"type":"finding","path":)";
    path(f.path, out);
    out += R"(,"line":)";
    number_or_null(f.line, out);
    out += R"(,"column":)";
    number_or_null(f.column, out);
    out += R"(,"offset":)" + std::to_string(f.offset);
    out += R"(,"section":)";
    string_or_null(f.section, out);
    // The literal opens the quote and the next one closes it: the kind's name goes in unescaped,
    // so it must hold nothing that JSON escapes.
    out += R"(,"kind":")";
    out += kind_name(f.kind);
    out += R"(","element":)";
    // Element 0 marks a prefix given with -e, which has no element number.
    out += f.element != 0 ? std::to_string(f.element) : "null";
    out += R"(,"prefix":)";
    json_string(f.prefix, out);
    out += R"(,"replacement":)";
    // Tested as an optional, not for emptiness: an empty replacement stays distinct from none.
    if (f.replacement)
        json_string(*f.replacement, out);
    else
        out += "null";
    out += R"(,"text":)";
    json_string(f.text, out);
    out += R"(,"hint":)";
    json_string(hint(f), out);
    if (!f.cu.empty()) {
        out += R"(,"cu":)";
        json_string(f.cu, out);
    }
    if (!f.comp_dir.empty()) {
        out += R"(,"comp_dir":)";
        json_string(f.comp_dir, out);
    }
    if (!f.attribute.empty()) {
        out += R"(,"attribute":)";
        json_string(f.attribute, out);
    }
    if (state != State::none) {
        out += R"(,"baseline":")";
        out += baseline::state_name(state);
        out += '"';
    }
    out += "}\n";
}

void json_error(const ScanError &e, std::string &out)
{
    out += R"({"type":"error","path":)";
    path(e.path, out);
    out += R"(,"message":)";
    json_string(e.message, out);
    out += "}\n";
}

// A baseline's entry not found as often as it counts, after the findings:
// how many times it was not, and whether it matched nothing.
void json_absent(const baseline::Left &left, std::string &out)
{
    out += R"({"type":"absent",)";
    // key_members has to write its members without a comma at either end, since the literals
    // around it supply both.
    baseline::key_members(left.entry->key, out);
    out += R"(,"count":)" + std::to_string(left.absent);
    out += R"(,"stale":)";
    out += left.stale ? "true" : "false";
    out += R"(,"reason":)";
    json_string(left.entry->reason, out);
    out += "}\n";
}

// The lines, and the run's totals on the last.
class Json final : public LineReporter {
  public:
    Json() : LineReporter(json_finding, json_error) {}

    void end_run(const RunEnd &end, std::string &out) override
    {
        // Written before the summary, so that the summary stays the run's last line; the totals
        // are taken as given, with nothing added for these entries.
        if (end.baseline != nullptr)
            for (const baseline::Left &left : end.baseline->left())
                json_absent(left, out);
        const Totals &t = end.totals;
        out += R"({"type":"summary","files":)" + std::to_string(t.files) +
               R"(,"members":)" + std::to_string(t.members) +
               R"(,"findings":)" + std::to_string(t.findings) +
               R"(,"errors":)" + std::to_string(t.errors) + "}\n";
    }
};

} // namespace

// The style has no effect on this form: each finding carries its hint, whatever all_hints says.
std::unique_ptr<Reporter> json_reporter(const Style & /*style*/)
{
    return std::make_unique<Json>();
}

} // namespace dirwarp::tool::report
