// SPDX-License-Identifier: ISC
//
// from_flags.cpp - dirwarp-map from-flags [--compiler=C] [--] ARG... | -:
// the map that means what the prefix-map options among compiler arguments
// mean, with a warning where a map cannot say the same.
//
// GCC and rustc let the last option that matches win, as the rightmost
// element of a map wins, so their options become elements in their order;
// Clang lets the longest OLD win, so its options are put in order of
// length.  OLD=NEW ends OLD at the last "=" for GCC and rustc and at the
// first for Clang.

#include "common/command_line.hpp"
#include "common/exit_status.hpp"
#include "common/messages.hpp"
#include "flags/from_flags_args.hpp"
#include "flags/spellings.hpp"
#include "flags/verbs.hpp"

#include <dirwarp/map.hpp>

#include <algorithm>
#include <iterator>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dirwarp::tool::flags {

namespace {

enum class Reading { unsaid, gcc, clang, rustc };

struct Option {
    std::string arg; // as given, for messages
    std::string_view kind;
    std::string old_prefix;
    std::string new_prefix;
};

struct Element {
    std::string replacement;
    std::string source;
    bool operator==(const Element &) const = default;
};

// Says text of the argument arg: how it is read, or why it is refused.
void say_of(std::string_view arg, std::string_view text,
            Severity severity = Severity::note)
{
    const std::string about = "from-flags: " + dirwarp::quote(arg);
    say({.severity = severity, .named = true, .about = about, .text = text});
}

// The option that arg (with value, its own text after the spelling) is,
// or nothing after saying why it is refused.
std::optional<Option> option(const std::string &arg, const Spelling &s,
                             std::string_view value, Reading reading)
{
    const bool rustc = s.kind == "rustc";
    const bool first = !rustc && reading == Reading::clang;
    const size_t eq = first ? value.find('=') : value.rfind('=');
    const auto refuse = [&](const char *why) {
        say_of(arg, why, Severity::error);
        return std::nullopt;
    };
    if (eq == std::string_view::npos)
        return refuse("no \"=\" between the old prefix and the new one");
    if (eq == 0)
        return refuse("the old prefix is empty");
    if (rustc && eq + 1 == value.size())
        return refuse("the new prefix is empty, which makes rustc write "
                      "relative names");
    if (!rustc && reading == Reading::unsaid &&
        value.find('=') != value.rfind('='))
        say_of(arg, "more than one \"=\": gcc ends the old prefix at the last, "
                    "clang at the first; read as gcc does (--compiler=clang "
                    "for clang)");
    return Option{arg, s.kind, std::string(value.substr(0, eq)),
                  std::string(value.substr(eq + 1))};
}

// The prefix-map options among args, or nothing after saying which
// argument is refused.
std::optional<std::vector<Option>> options(const std::vector<std::string> &args,
                                           Reading reading)
{
    std::vector<Option> all;
    const Spelling &remap = *spelling(by_rustc, "rustc");
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        // rustc's option also takes its value as the next argument.
        if (a == remap.option) {
            if (i + 1 == args.size()) {
                say_of(a, "no value follows", Severity::error);
                return std::nullopt;
            }
            const std::string &value = args[++i];
            auto o = option(std::string(a).append(" ").append(value), remap,
                            value, reading);
            if (!o)
                return std::nullopt;
            all.push_back(std::move(*o));
            continue;
        }
        if (const Spelling *s = spelling_of(a)) {
            auto o =
                option(a, *s, std::string_view(a).substr(s->option.size() + 1),
                       reading);
            if (!o)
                return std::nullopt;
            all.push_back(std::move(*o));
        }
    }
    return all;
}

// The element that rewrites the names below OLD as the option does.  A
// map joins its replacement and the rest with the rest's own "/".
Element element(const Option &o)
{
    std::string replacement = o.new_prefix;
    if (o.kind == "rustc") {
        // rustc joins TO and the rest with a "/" unless TO ends in one.
        if (replacement.ends_with('/'))
            replacement.pop_back();
        return Element{replacement, o.old_prefix};
    }
    if (o.old_prefix.ends_with('/')) {
        if (replacement.ends_with('/'))
            replacement.pop_back();
        else
            say_of(o.arg, "the compiler joins the new prefix and the rest of a "
                          "name with no \"/\" between them, which a map cannot "
                          "say");
    }
    return Element{replacement, o.old_prefix};
}

// Clang's order: the longest OLD wins, and of equal ones the first given.
std::vector<Option> clang_order(std::vector<Option> all)
{
    std::vector<size_t> index(all.size());
    std::iota(index.begin(), index.end(), 0);
    std::stable_sort(index.begin(), index.end(), [&](size_t a, size_t b) {
        const size_t la = all[a].old_prefix.size();
        const size_t lb = all[b].old_prefix.size();
        return la != lb ? la < lb : a > b;
    });
    std::vector<Option> sorted;
    sorted.reserve(index.size());
    std::transform(index.begin(), index.end(), std::back_inserter(sorted),
                   [&](size_t i) { return std::move(all[i]); });
    return sorted;
}

// Warns when clang would read the -f options otherwise than gcc: a later
// option whose OLD begins an earlier one's wins for gcc, not for clang.
void compare_readings(const std::vector<Option> &all)
{
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = i + 1; j < all.size(); ++j) {
            const Option &a = all[i];
            const Option &b = all[j];
            const bool same_names =
                a.kind == b.kind || a.kind == "file" || b.kind == "file";
            if (a.kind == "rustc" || b.kind == "rustc" || !same_names ||
                !a.old_prefix.starts_with(b.old_prefix) ||
                (a.old_prefix == b.old_prefix && a.new_prefix == b.new_prefix))
                continue;
            say_of(b.arg, "clang lets the earlier " + dirwarp::quote(a.arg) +
                              " win, gcc this one; read as gcc does "
                              "(--compiler=clang for clang)");
            return;
        }
}

// The option of GCC or Clang for names of kind, one of theirs.
std::string_view c_option(std::string_view kind)
{
    return spelling(by_gcc | by_clang, kind)->option;
}

// The options that apply to names of kind, with those for every kind.
std::vector<Element> of_kind(const std::vector<Option> &all,
                             std::string_view kind)
{
    std::vector<Element> found;
    for (const Option &o : all)
        if (o.kind == kind || o.kind == "file" || o.kind == "rustc")
            found.push_back(element(o));
    return found;
}

// The elements of the options: one list for every kind they name, or all
// of them in order with a warning when the kinds disagree.
std::vector<Element> elements(const std::vector<Option> &all)
{
    std::vector<std::string_view> kinds;
    for (const Option &o : all)
        if (o.kind != "file" && o.kind != "rustc" &&
            std::find(kinds.begin(), kinds.end(), o.kind) == kinds.end())
            kinds.push_back(o.kind);
    if (kinds.empty())
        return of_kind(all, "file");
    std::vector<Element> first = of_kind(all, kinds[0]);
    for (size_t k = 1; k < kinds.size(); ++k)
        if (of_kind(all, kinds[k]) != first) {
            say({.severity = Severity::warning,
                 .named = true,
                 .about = "from-flags",
                 .text = "the " + std::string(c_option(kinds[0])) + " and " +
                         std::string(c_option(kinds[k])) +
                         " options map names differently; the map holds "
                         "them all, in order"});
            std::vector<Element> every;
            every.reserve(all.size());
            std::transform(all.begin(), all.end(), std::back_inserter(every),
                           element);
            return every;
        }
    return first;
}

std::optional<Reading> reading_named(std::string_view name)
{
    if (name == "gcc")
        return Reading::gcc;
    if (name == "clang")
        return Reading::clang;
    if (name == "rustc")
        return Reading::rustc;
    return std::nullopt;
}

// Whether an environment variable can carry the map of elements: a NUL
// (which only a line of standard input can hold) would end its value;
// false after saying so.
bool carried(const std::vector<Element> &elements)
{
    const auto nul = [](const std::string &side) {
        return side.find('\0') != std::string::npos;
    };
    const auto e =
        std::find_if(elements.begin(), elements.end(), [&](const Element &x) {
            return nul(x.source) || nul(x.replacement);
        });
    if (e == elements.end())
        return true;
    const std::string text =
        "the prefix " +
        dirwarp::quote(nul(e->source) ? e->source : e->replacement) +
        " holds a NUL byte, which no environment variable can carry";
    say({.named = true, .about = "from-flags", .text = text});
    return false;
}

} // namespace

int from_flags_verb(int argc, char **argv, Output &out)
{
    // The ARGs are a compiler's options: only a leading --compiler is one
    // of from-flags.
    static constexpr OptionForm forms[] = {{"--compiler", "COMPILER"}};
    const auto line =
        parse_command_line("from-flags", argc, argv, forms, Order::leading);
    if (!line)
        return usage_status;
    Reading reading = Reading::unsaid;
    for (const GivenOption &o : line->options) {
        const auto r = reading_named(o.value);
        if (!r)
            return usage_error("from-flags: unknown compiler " +
                               dirwarp::quote(o.value) +
                               " (gcc, clang or rustc)");
        reading = *r;
    }
    std::span<char *const> rest = line->operands;
    const bool from_stdin =
        rest.size() == 1 && std::string_view(rest[0]) == "-";
    if (!from_stdin && !rest.empty() && std::string_view(rest[0]) == "--")
        rest = rest.subspan(1);
    if (rest.empty())
        return usage_error("from-flags needs the compiler's arguments, or - "
                           "to read them from standard input");
    const std::vector<std::string> args =
        from_stdin ? argument_lines()
                   : std::vector<std::string>(rest.begin(), rest.end());
    std::optional<std::vector<Option>> all = options(args, reading);
    if (!all)
        return refused_status();
    if (reading == Reading::clang)
        *all = clang_order(std::move(*all));
    else if (reading == Reading::unsaid)
        compare_readings(*all);
    const std::vector<Element> map = elements(*all);
    if (!carried(map))
        return refused_status();
    std::string value;
    for (const Element &e : map)
        value += (value.empty() ? "" : ":") +
                 dirwarp::encode_side(e.replacement) + "=" +
                 dirwarp::encode_side(e.source);
    out.put(value + "\n");
    return success_status;
}

} // namespace dirwarp::tool::flags
