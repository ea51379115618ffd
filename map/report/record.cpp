// SPDX-License-Identifier: ISC
//
// record.cpp - a line of scan's JSON Lines report read back.

#include "report/record.hpp"

#include "common/text/json_read.hpp"

namespace dirwarp::tool::report_verb {

using baseline::State;
using search::Chain;
using search::Finding;
using search::ScanError;
using Type = JsonValue::Type;

namespace {

// Reads a member of an object, saying in what_ which one was wrong.
class Fields {
  public:
    explicit Fields(const JsonValue &v) : v_(v) {}

    // The names of a path, outermost file first. An absent key, a value that is no array and an
    // empty array are refused alike, so whoever gets the record may take path.front() unchecked. A
    // failure midway leaves the earlier names in out; finding_of and error_of then drop the whole
    // record.
    bool chain(std::string_view key, Chain &out)
    {
        const JsonValue *m = v_.get(key);
        if (m == nullptr || m->type != Type::array || m->items.empty())
            return wrong(key);
        for (const JsonValue &name : m->items) {
            if (name.type != Type::string)
                return wrong(key);
            out.push_back(name.string);
        }
        return true;
    }

    bool string(std::string_view key, std::string &out)
    {
        const JsonValue *m = v_.get(key);
        if (m == nullptr || m->type != Type::string)
            return wrong(key);
        out = m->string;
        return true;
    }

    // A string, or nothing for null or a key not there.
    bool maybe_string(std::string_view key, std::optional<std::string> &out)
    {
        const JsonValue *m = v_.get(key);
        if (m == nullptr || m->type == Type::null)
            return true;
        if (m->type != Type::string)
            return wrong(key);
        out = m->string;
        return true;
    }

    bool number(std::string_view key, uint64_t &out)
    {
        const JsonValue *m = v_.get(key);
        if (m == nullptr || !m->number)
            return wrong(key);
        out = *m->number;
        return true;
    }

    // A null or absent key succeeds and leaves out as it was, so the caller's empty optional stays
    // empty; a value of another kind is still an error.
    bool maybe_number(std::string_view key, std::optional<uint64_t> &out)
    {
        const JsonValue *m = v_.get(key);
        if (m == nullptr || m->type == Type::null)
            return true;
        if (!m->number)
            return wrong(key);
        out = *m->number;
        return true;
    }

    [[nodiscard]] std::string what() const
    {
        return "no \"" + what_ + "\" as scan writes it";
    }

  private:
    // Returning false lets each reader refuse with one return. The callers join their reads with
    // ||, which stops at the first failure, so what_ names the first bad key.
    bool wrong(std::string_view key)
    {
        what_ = key;
        return false;
    }

    // Borrowed: the parsed line must outlive the reader.
    const JsonValue &v_;
    std::string what_;
};

// Two layers of answer: State::none for a finding that carries no baseline, nullopt for a name
// that is neither of the two known ones, which the caller reports as an error.
std::optional<State> state_named(const std::optional<std::string> &name)
{
    if (!name)
        return State::none;
    if (*name == baseline::state_name(State::fresh))
        return State::fresh;
    if (*name == baseline::state_name(State::unchanged))
        return State::unchanged;
    return std::nullopt;
}

// Reads all members into locals or r first and fills the rest of the finding only once each has
// proved good. The prefix and the replacement stay as strings in r: the finding's views of them
// would not survive the moves of the record, so Join::finding sets them later.
std::optional<Record> finding_of(const JsonValue &v, std::string &error)
{
    Fields in(v);
    ReadFinding r;
    Finding &f = r.finding;
    std::string kind;
    std::optional<std::string> section;
    std::optional<std::string> cu;
    std::optional<std::string> comp_dir;
    std::optional<std::string> attribute;
    std::optional<std::string> state;
    std::optional<uint64_t> element;
    if (!in.chain("path", f.path) || !in.maybe_number("line", f.line) ||
        !in.maybe_number("column", f.column) ||
        !in.number("offset", f.offset) ||
        !in.maybe_string("section", section) || !in.string("kind", kind) ||
        !in.maybe_number("element", element) ||
        !in.string("prefix", r.prefix) ||
        !in.maybe_string("replacement", r.replacement) ||
        !in.string("text", f.text) || !in.maybe_string("cu", cu) ||
        !in.maybe_string("comp_dir", comp_dir) ||
        !in.maybe_string("attribute", attribute) ||
        !in.maybe_string("baseline", state)) {
        error = in.what();
        return std::nullopt;
    }
    const auto k = baseline::kind_named(kind);
    const auto s = state_named(state);
    // Line and column come together or not at all: {"line":3} with no column is refused, and a
    // finding with only an offset passes.
    if (!k || !s || f.line.has_value() != f.column.has_value()) {
        // The first fault wins: kind, then baseline, then the position.
        error = !k   ? "no \"kind\" as scan writes it"
                : !s ? "no \"baseline\" as scan writes it"
                     : "a line without a column";
        return std::nullopt;
    }
    f.kind = *k;
    r.state = *s;
    // From here on absent members become plain values: element 0 and empty strings.
    f.element = element.value_or(0);
    f.section = section.value_or("");
    f.cu = cu.value_or("");
    f.comp_dir = comp_dir.value_or("");
    f.attribute = attribute.value_or("");
    return r;
}

std::optional<Record> error_of(const JsonValue &v, std::string &error)
{
    Fields in(v);
    ScanError e;
    if (!in.chain("path", e.path) || !in.string("message", e.message)) {
        error = in.what();
        return std::nullopt;
    }
    return e;
}

// All four counts are required: a summary without "errors" fails with: no "errors" as scan writes
// it.
std::optional<Record> summary_of(const JsonValue &v, std::string &error)
{
    Fields in(v);
    report::Totals t;
    if (!in.number("files", t.files) || !in.number("members", t.members) ||
        !in.number("findings", t.findings) || !in.number("errors", t.errors)) {
        error = in.what();
        return std::nullopt;
    }
    return t;
}

} // namespace

// Parses the line, then picks the reader by its "type". On failure error is set by json_read, by
// the reader or here, so a caller can show it as it is.
std::optional<Record> record_of(std::string_view line, std::string &error)
{
    const auto v = json_read(line, error);
    if (!v)
        return std::nullopt;
    const JsonValue *type = v->get("type");
    if (v->type != Type::object || type == nullptr ||
        type->type != Type::string) {
        error = "not a line of scan's JSON report";
        return std::nullopt;
    }
    if (type->string == "finding")
        return finding_of(*v, error);
    if (type->string == "error")
        return error_of(*v, error);
    if (type->string == "summary")
        return summary_of(*v, error);
    // A success, not an error: the caller goes on to the next line, and Join::take finds nothing
    // to do for it.
    if (type->string == "absent")
        return Skipped{};
    error = "not a line of scan's JSON report";
    return std::nullopt;
}

} // namespace dirwarp::tool::report_verb
