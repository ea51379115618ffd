// SPDX-License-Identifier: ISC
//
// fingerprint.cpp - a finding's key, and its short hash.

#include "scan/baseline/fingerprint.hpp"

#include "common/text/json.hpp"

#include <cstdint>
#include <cstdio>
#include <tuple>

namespace dirwarp::tool::baseline {

using search::all_kinds;
using search::Finding;
using search::Kind;

namespace {

// Equality and order both go through this one tuple of references, so two keys are equal exactly
// when neither sorts before the other, which the merge and binary search of a baseline need. A
// field left out here would be ignored by both.
auto tied(const Key &k)
{
    return std::tie(k.path, k.section, k.kind, k.prefix, k.text);
}

} // namespace

bool operator==(const Key &a, const Key &b)
{
    return tied(a) == tied(b);
}

bool operator<(const Key &a, const Key &b)
{
    return tied(a) < tied(b);
}

Key key_of(const Finding &f)
{
    return {f.path, f.section, f.kind, std::string(f.prefix), f.text};
}

void key_members(const Key &k, std::string &out)
{
    out += R"("path":[)";
    for (size_t i = 0; i < k.path.size(); ++i) {
        if (i > 0)
            out += ',';
        json_string(k.path[i], out);
    }
    out += ']';
    // A key without a section has no such member, and entry_of leaves the section empty when the
    // member is missing, so the key survives being written and read.
    if (!k.section.empty()) {
        out += R"(,"section":)";
        json_string(k.section, out);
    }
    out += R"(,"kind":")";
    // Put between the quotes as it is, so a kind's name must hold nothing JSON escapes.
    out += kind_name(k.kind);
    out += R"(","prefix":)";
    json_string(k.prefix, out);
    out += R"(,"text":)";
    json_string(k.text, out);
}

std::string fingerprint(const Key &k)
{
    std::string members;
    key_members(k, members);
    uint64_t hash = 0xcbf29ce484222325U;
    for (const char c : members) {
        // Without the cast, a signed char of 0xe9 would be widened with ones and change the hash's
        // upper bytes too.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3U;
    }
    char hex[17];
    snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

std::string_view state_name(State s)
{
    switch (s) {
    case State::fresh:
        return "new";
    case State::unchanged:
        return "unchanged";
    case State::absent:
        return "absent";
    case State::none:
        break;
    }
    return "";
}

std::optional<Kind> kind_named(std::string_view name)
{
    for (const Kind k : all_kinds)
        if (kind_name(k) == name)
            return k;
    return std::nullopt;
}

} // namespace dirwarp::tool::baseline
