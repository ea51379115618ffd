// SPDX-License-Identifier: ISC
//
// flags.cpp - dirwarp-map flags COMPILER [--kind=KIND] [--format=FORMAT]
// [--strict]: the map of BUILD_PATH_PREFIX_MAP as the options of gcc,
// clang, rustc or cargo, with a warning for each element whose names the
// compiler will write otherwise than dirwarp-strings does.

#include "flags/flags.hpp"
#include "common/environ_map.hpp"
#include "common/messages.hpp"
#include "common/unset_map.hpp"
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
    Format format = Format::sh;
    bool strict = false;
};

// The request, or the text of a usage error.
std::optional<Request> request(int argc, char **argv, std::string &error)
{
    Request r;
    bool kind_given = false;
    for (int i = 0; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a.starts_with("--kind=")) {
            r.kind = a.substr(7);
            kind_given = true;
        } else if (a.starts_with("--format=")) {
            const auto f = format_named(a.substr(9));
            if (!f) {
                error = "flags: unknown format " + dirwarp::quote(a.substr(9)) +
                        " (sh, lines, nul or json)";
                return std::nullopt;
            }
            r.format = *f;
        } else if (a == "--strict") {
            r.strict = true;
        } else if (r.compiler == nullptr && !a.starts_with('-')) {
            for (const Compiler &c : compilers)
                if (c.name == a)
                    r.compiler = &c;
            if (r.compiler == nullptr) {
                error = "flags: unknown compiler " + dirwarp::quote(a) +
                        " (gcc, clang, rustc or cargo)";
                return std::nullopt;
            }
        } else {
            error = "flags: unexpected argument " + dirwarp::quote(a);
            return std::nullopt;
        }
    }
    if (r.compiler == nullptr) {
        error = "flags needs a COMPILER: gcc, clang, rustc or cargo";
        return std::nullopt;
    }
    // rustc has one option, for every kind of name.
    const bool one_option = r.compiler->taker == by_rustc;
    if (one_option && kind_given) {
        error = "flags: " + std::string(r.compiler->name) +
                " has one option for every kind of name";
        return std::nullopt;
    }
    r.option = spelling(r.compiler->taker, one_option ? "rustc" : r.kind);
    if (r.option == nullptr) {
        error = "flags: " + std::string(r.compiler->name) + " has no -f" +
                std::string(r.kind) + "-prefix-map";
        return std::nullopt;
    }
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
    std::transform(plan.pairs.begin(), plan.pairs.end(),
                   std::back_inserter(all), [&](const Pair &p) {
                       return std::string(r.option->option) + "=" + p.text;
                   });
    if (name != "cargo")
        return all;
    std::string value;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].find('\x1f') != std::string::npos) {
            plan.shortfalls.push_back(Shortfall{
                plan.pairs[i].element,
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
        fprintf(stderr, "dirwarp-map: flags %s: element %zu %s: %s\n",
                std::string(compiler).c_str(), element,
                dirwarp::quote(dirwarp::encode_side(p.replacement) + "=" +
                               dirwarp::encode_side(p.source))
                    .c_str(),
                what.c_str());
    }
}

} // namespace

int flags_verb(int argc, char **argv, Output &out)
{
    std::string error;
    const std::optional<Request> r = request(argc, argv, error);
    if (!r)
        return usage_error(error);
    const auto map = environ_map();
    if (!map)
        return 2;
    warn_if_no_elements(*map);
    Plan plan = plan_for(*map, *r);
    const std::vector<std::string> args = words(plan, *r);
    warn(*map, plan, r->compiler->name);
    if (r->strict && !plan.shortfalls.empty())
        return EXIT_FAILURE;
    const std::optional<std::string> text = written(args, r->format, error);
    if (!text) {
        fprintf(stderr, "dirwarp-map: flags: %s\n", error.c_str());
        return 2;
    }
    out.put(*text);
    return EXIT_SUCCESS;
}

} // namespace dirwarp::tool::flags
