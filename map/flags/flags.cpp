// SPDX-License-Identifier: ISC
//
// flags.cpp - dirwarp-map flags COMPILER [--kind=KIND] [--format=FORMAT]
// [--strict]: the map of BUILD_PATH_PREFIX_MAP as the options of gcc,
// clang, rustc or cargo, with a warning for each element whose names the
// compiler will write otherwise than dirwarp-strings does.  cargo's value
// is printed raw unless a format is asked for, as CARGO_ENCODED_RUSTFLAGS
// takes it from $(...).

#include "flags/flags.hpp"
#include "common/command_line.hpp"
#include "common/exit_status.hpp"
#include "common/messages.hpp"
#include "common/value/environ_map.hpp"
#include "common/value/map_warnings.hpp"
#include "flags/flags_words.hpp"
#include "flags/spellings.hpp"
#include "flags/verbs.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dirwarp::tool::flags {

namespace {

struct Compiler {
    std::string_view name;
    unsigned taker; // of the spellings
};

constexpr Compiler compilers[] = {
    {"gcc", by_gcc},
    {"clang", by_clang},
    {"rustc", by_rustc},
    {"cargo", by_rustc},
};

struct Request {
    const Compiler *compiler = nullptr;
    std::string_view kind = "file";
    const Spelling *option = nullptr;
    std::optional<Format> format;
    bool strict = false;
};

// What was wrong with the arguments, said as a usage error; nothing.
std::nullopt_t misused(const std::string &what)
{
    usage_error(what);
    return std::nullopt;
}

constexpr OptionForm forms[] = {
    {"--kind", "KIND"}, {"--format", "FORMAT"}, {"--strict"}};

// The compiler named, or nothing after the usage error.
std::optional<const Compiler *> compiler_named(std::string_view name)
{
    const auto *c =
        std::find_if(std::begin(compilers), std::end(compilers),
                     [&](const Compiler &x) { return x.name == name; });
    if (c != std::end(compilers))
        return c;
    return misused("flags: unknown compiler " + dirwarp::quote(name) +
                   " (gcc, clang, rustc or cargo)");
}

// The request, or nothing after the usage error.  The options may stand
// before or after the compiler.
std::optional<Request> request(int argc, char **argv)
{
    const auto line = parse_command_line("flags", argc, argv, forms);
    if (!line)
        return std::nullopt;
    Request r;
    bool kind_given = false;
    for (const GivenOption &o : line->options) {
        if (o.name == "--kind") {
            r.kind = o.value;
            kind_given = true;
        } else if (o.name == "--format") {
            const auto f = format_named(o.value);
            if (!f)
                return misused("flags: unknown format " +
                               dirwarp::quote(o.value) +
                               " (sh, lines, nul, json or raw)");
            r.format = *f;
        } else {
            r.strict = true;
        }
    }
    if (!line->operands.empty()) {
        const auto c = compiler_named(line->operands[0]);
        if (!c)
            return std::nullopt;
        r.compiler = *c;
    }
    if (line->operands.size() > 1)
        return misused("flags: unexpected argument " +
                       dirwarp::quote(line->operands[1]));
    if (r.compiler == nullptr)
        return misused("flags needs a COMPILER: gcc, clang, rustc or cargo");
    // cargo's value is one word, taken as it is, where a compiler's
    // options go through a shell or a build system's list.
    const bool one_word = r.compiler->name == "cargo";
    if (!r.format)
        r.format = one_word ? Format::raw : Format::sh;
    if (r.format == Format::raw && !one_word)
        return misused("flags: --format=raw is for cargo, whose value is "
                       "one word");
    // rustc has one option, for every kind of name.
    const bool one_option = r.compiler->taker == by_rustc;
    if (one_option && kind_given)
        return misused("flags: " + std::string(r.compiler->name) +
                       " has one option for every kind of name");
    r.option = spelling(r.compiler->taker, one_option ? "rustc" : r.kind);
    if (r.option == nullptr)
        return misused("flags: " + std::string(r.compiler->name) +
                       " has no -f" + std::string(r.kind) + "-prefix-map");
    return r;
}

Plan plan_for(const dirwarp::map &map, const Request &r)
{
    const std::string_view name = r.compiler->name;
    if (name == "gcc" || name == "clang")
        return prefix_plan(map, name, name == "clang");
    return rustc_plan(map);
}

// The arguments of the plan for the compiler; cargo's is one word, the
// value of CARGO_ENCODED_RUSTFLAGS, whose arguments are separated by
// 0x1f, so an argument holding that byte cannot be given.
std::vector<std::string> words(Plan &plan, const Request &r)
{
    const std::string_view name = r.compiler->name;
    std::vector<std::string> all;
    std::transform(plan.arguments.begin(), plan.arguments.end(),
                   std::back_inserter(all), [&](const Argument &p) {
                       return std::string(r.option->option) + "=" + p.text;
                   });
    if (name != "cargo")
        return all;
    std::string value;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].find('\x1f') != std::string::npos) {
            plan.shortfalls.push_back(Shortfall{
                plan.arguments[i].element,
                "cargo separates the arguments by the byte 0x1f, which the "
                "option holds: left out",
                ""});
            continue;
        }
        value += (value.empty() ? "" : "\x1f") + all[i];
    }
    return {value};
}

// The reasons for one element, each with the prefixes of the names that
// differ for it.
struct Why {
    std::string why;
    std::vector<std::string> names;
};

// "why: names beginning with "A", "B" will differ", each name not already
// covered by a shorter one listed before it.
std::string described(const Why &w)
{
    std::string names;
    std::vector<std::string_view> listed;
    for (const std::string &n : w.names) {
        if (std::any_of(listed.begin(), listed.end(),
                        [&](std::string_view l) { return n.starts_with(l); }))
            continue;
        listed.emplace_back(n);
        names += (names.empty() ? "" : ", ") + dirwarp::quote(n);
    }
    return names.empty()
               ? w.why
               : w.why + ": names beginning with " + names + " will differ";
}

// One warning an element, the element written as in a value.
void warn(const dirwarp::map &map, const Plan &plan, std::string_view compiler)
{
    std::map<size_t, std::vector<Why>> by_element;
    for (const Shortfall &s : plan.shortfalls) {
        std::vector<Why> &all = by_element[s.element];
        auto same = std::find_if(all.begin(), all.end(),
                                 [&](const Why &w) { return w.why == s.why; });
        if (same == all.end())
            same = all.insert(all.end(), Why{s.why, {}});
        if (!s.names.empty())
            same->names.push_back(s.names);
    }
    for (const auto &[element, all] : by_element) {
        std::string what;
        for (const Why &w : all)
            what += (what.empty() ? "" : "; ") + described(w);
        const dirwarp::pair p = map.at(element);
        say({.severity = Severity::note,
             .named = true,
             .about = "flags " + std::string(compiler),
             .text = "element " + std::to_string(element) + " " +
                     dirwarp::quote(dirwarp::encode_side(p.replacement) + "=" +
                                    dirwarp::encode_side(p.source)) +
                     ": " + what});
    }
}

} // namespace

int flags_verb(int argc, char **argv, Output &out)
{
    const std::optional<Request> r = request(argc, argv);
    if (!r)
        return usage_status;
    const auto map = environ_map();
    if (!map)
        return refused_status();
    warn_if_no_elements(*map);
    Plan plan = plan_for(*map, *r);
    const std::vector<std::string> args = words(plan, *r);
    warn(*map, plan, r->compiler->name);
    if (r->strict && !plan.shortfalls.empty())
        return found_status();
    const std::optional<std::string> text = written(args, *r->format);
    if (!text)
        return refused_status();
    out.put(*text);
    return success_status;
}

} // namespace dirwarp::tool::flags
