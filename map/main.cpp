// SPDX-License-Identifier: ISC
//
// dirwarp-map - write, check and explain BUILD_PATH_PREFIX_MAP values,
// apply them, find and replace source prefixes in files, and turn a map
// into compiler and debugger settings: the table of verbs, each with its
// usage and help, and main.  Each verb lives in its part (map/README.md).
//
// Every verb works through libdirwarp, which is built from the tools' own
// code and so cannot disagree with them.

#include "apply/verbs.hpp"
#include "audit/verbs.hpp"
#include "common/exit_status.hpp"
#include "common/messages.hpp"
#include "common/output.hpp"
#include "debug/verbs.hpp"
#include "edit/verbs.hpp"
#include "flags/verbs.hpp"
#include "report/verbs.hpp"
#include "rewrite/verbs.hpp"

#include <dirwarp/map.hpp>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace dirwarp::tool {
namespace {

// Turns a command line into one call of a function from a constant table and makes that function's
// result the exit status. Requests for help are tried first and are answered from the same table,
// so the usage shown and the verbs that can be run cannot drift apart. A word that is neither a
// help request, a lone --version nor a name in the table ends in a usage error. One Output is made
// in main, handed by reference to whichever part answers, and flushed once after it returns.
struct Verb {
    // Compared whole with the user's word, and the first match wins, so names must differ. An
    // entry called "help" would never run, since help() settles every command line that begins
    // with that word.
    std::string_view name;
    // cppcheck-suppress unusedStructMember
    int (*run)(int argc, char **argv, Output &out);
    // What follows the verb's name on its usage line.
    // cppcheck-suppress unusedStructMember
    const char *synopsis;
    // What it does, for --help: lines indented by two blanks.
    // cppcheck-suppress unusedStructMember
    const char *help;
};

// One entry a verb, so that a verb comes and goes without touching the
// rest.
constexpr Verb verbs[] = {
    {"add", edit::add_verb, "[--empty] NEW OLD [NEW OLD]...",
     "  Prints the value with one element per NEW OLD pair appended (taking\n"
     "  priority), escaped so that any bytes round-trip; --empty starts from\n"
     "  an empty value.  What check would say of the new elements is said\n"
     "  on standard error.\n"},
    {"remove", edit::remove_verb, "OLD...",
     "  Prints the value without the elements whose source is an OLD.\n"},
    {"list", edit::list_verb, "", "  Prints the pairs in value order.\n"},
    {"explain", edit::explain_verb, "NAME...",
     "  Prints what dirwarp-strings and dirwarp-paths print for each NAME,\n"
     "  and which element decided.\n"},
    {"check", edit::check_verb, "[-]",
     "  Warns about what is almost always a mistake in the value; with -,\n"
     "  in the map line of standard input.  Status 1 when it warns.\n"},
    {"unmap", debug::unmap_verb, "NAME...",
     "  Prints the names each NAME may have been rewritten from.\n"},
    {"gdb", debug::gdb_verb, "",
     "  Prints gdb commands that lead it from the rewritten names to the\n"
     "  original files.\n"},
    {"lldb", debug::lldb_verb, "", "  The same for lldb.\n"},
    {"flags", flags::flags_verb,
     "gcc|clang|rustc|cargo [--kind=KIND] [--format=FORMAT] [--strict]",
     "  Prints the compiler's prefix-map options that make it write the\n"
     "  names dirwarp-strings prints; KIND is file (the default), debug,\n"
     "  macro, profile (gcc) or coverage (clang); FORMAT is sh (the\n"
     "  default: one line of words quoted for the shell), lines, nul or\n"
     "  json; cargo's is the value of CARGO_ENCODED_RUSTFLAGS, printed as it\n"
     "  is (raw) unless FORMAT is given.  Each element\n"
     "  whose names the compiler will write otherwise is named on standard\n"
     "  error; with --strict that is status 1 and no options.\n"},
    {"from-flags", flags::from_flags_verb,
     "[--compiler=gcc|clang|rustc] [--] ARG... | -",
     "  Prints the value that means what the prefix-map options among the\n"
     "  compiler ARGs (one a line of standard input with -) mean, with a\n"
     "  warning where a map cannot say the same.\n"},
    {"export", debug::export_verb, "--format=json|vscode|codelldb|delve",
     "  Prints the map as a JSON array of {\"source\", \"replacement\"}\n"
     "  objects, in map order; or the rules of gdb and lldb as the settings\n"
     "  of an editor's debugger: cppdbg's sourceFileMap, CodeLLDB's\n"
     "  sourceMap or Delve's substitutePath.\n"},
    {"apply", apply::apply_verb, "[--paths] [-0] [--] [NAME...]",
     "  Prints each NAME, or each line of standard input (each\n"
     "  NUL-terminated name with -0), rewritten as dirwarp-strings does, or\n"
     "  as dirwarp-paths does with --paths.\n"},
    {"scan", audit::scan_verb,
     "[-r] [-l | -c | -q] [-e PREFIX]... [OPTION]... PATH... | "
     "--files-from=LIST",
     "  Reports every occurrence of a source prefix in the files (under the\n"
     "  directories with -r) and inside the archives, compressed streams and\n"
     "  ELF files they are, each with what leaked, its kind and a hint; -l\n"
     "  the names of the files, -c a count a file, -q the status alone; -e\n"
     "  PREFIX looks for PREFIX without a map; --format=text, json, github\n"
     "  or sarif; --no-unpack reads every file as bytes; --max-size=N (4G)\n"
     "  and --max-depth=N (8) limit a member, --max-total=N a file;\n"
     "  --exclude=GLOB, --include=GLOB and --exclude-dir=GLOB choose the\n"
     "  files and members read, --files-from=LIST (- for standard input)\n"
     "  reads more PATHs one a line, -0 with NUL after each name in the list\n"
     "  and from -l, and --shard=K/N searches share K of N of the files by\n"
     "  their names.  --write-baseline=FILE records the findings,\n"
     "  --baseline=FILE judges them new or unchanged and names what matched\n"
     "  nothing, --fail-on=new|any; --uri-base=DIR for SARIF's URIs;\n"
     "  --color=WHEN, --hints=once|all, --summary, --progress for people.\n"
     "  Status 1 when there is one (with a baseline, a new one), 2 when\n"
     "  something could not be read.\n"},
    {"exec", audit::exec_verb,
     "[-v] [--cwd-as=NEW] [--temp-root=ROOT]... [--scan=PATH]... [--] "
     "COMMAND...",
     "  Runs COMMAND with the map extended by the working directory as NEW\n"
     "  and, for each compiler call, each directory right under a ROOT as\n"
     "  NEW of --temp-as (/usr/src/build), and with dirwarp-launch set for\n"
     "  CMake, Cargo, make, autotools, Meson and Python builds (and\n"
     "  -trimpath for Go); -v says each element and variable set.  With\n"
     "  --scan, the PATHs are then scanned with the same map.  Status: the\n"
     "  command's (128 + a signal that ended it, 127 not found, 126 not\n"
     "  run), else scan's; 125 when exec itself fails.\n"},
    {"report", report_verb::report_verb,
     "[--format=FORMAT] [--hints=once|all] [--uri-base=DIR] FILE...",
     "  Joins the JSON Lines reports of scan --format=json (of its shards,\n"
     "  say) into one report in FORMAT (text, json, github or sarif), as one\n"
     "  scan of all their files would write it.  Status as scan's.\n"},
    {"rewrite", rewrite::rewrite_verb,
     "[-r] [--dry-run | --diff] [--force] [FILE...]",
     "  Replaces every occurrence by its replacement prefix, in each FILE in\n"
     "  place (under the directories with -r) or from standard input to\n"
     "  standard output; --dry-run says what would change, --diff shows it,\n"
     "  --force replaces read-only files and files whose rights cannot all\n"
     "  be kept.\n"},
};

// A linear search for an exact match: "un" does not find "unmap". The pointer leads into the
// constant table, so it stays valid for the whole run and is not to be freed.
const Verb *verb_named(std::string_view name)
{
    const auto *v = std::find_if(std::begin(verbs), std::end(verbs),
                                 [&](const Verb &x) { return x.name == name; });
    // The end of the table becomes null, which both callers test before they use the result.
    return v == std::end(verbs) ? nullptr : v;
}

// The head is either "usage: " or seven blanks, the same width, so that the lines of the full help
// align under the first.
std::string usage_line(const Verb &v, const char *head)
{
    std::string line = std::string(head) + "dirwarp-map " + std::string(v.name);
    // An empty synopsis, as list has, adds no blank: the line is "usage: dirwarp-map list" and
    // ends there. The pointer is read without a test, so an entry without arguments needs "" and
    // not null.
    if (*v.synopsis != '\0')
        line += std::string(" ") + v.synopsis;
    return line + "\n";
}

// Walks the table twice, first for the block of usage lines and then for the descriptions, both in
// table order; moving an entry moves it in both.
std::string full_help()
{
    std::string text;
    // The text is empty only before the first verb, which is how that one alone gets "usage: ".
    for (const Verb &v : verbs)
        text += usage_line(v, text.empty() ? "usage: " : "       ");
    text += "       dirwarp-map help [VERB] | --help | --version\n"
            "\n"
            "Reads the prefix map in BUILD_PATH_PREFIX_MAP.\n";
    // The newline put before each name leaves a blank line between sections, which relies on every
    // help text ending in a newline of its own.
    for (const Verb &v : verbs)
        text += "\n" + std::string(v.name) + "\n" + v.help;
    return text;
}

std::string verb_help(const Verb &v)
{
    return usage_line(v, "usage: ") + "\n" + v.help;
}

bool asks_for_help(std::string_view arg)
{
    return arg == "--help" || arg == "-h";
}

// help, help VERB, --help, -h, and VERB --help.
std::optional<int> help(int argc, char **argv, Output &out)
{
    // Without arguments this is empty and matches none of the tests below, so the function returns
    // nothing and run() reports the missing verb.
    const std::string_view first = argc > 1 ? argv[1] : "";
    if ((first == "help" && argc == 2) || (asks_for_help(first) && argc == 2)) {
        out.put(full_help());
        return success_status;
    }
    // Without this test "help add list" would fall through to run(), which would call help itself
    // an unknown verb.
    if (first == "help" && argc > 3)
        return usage_error("help takes one VERB at most");
    // The length is tested before argv[2] is read. Only a help option that is the sole argument
    // counts: "add --help" is answered here, while "apply -- --help" has four words and reaches
    // the verb with both arguments.
    const bool verb_first = argc == 3 && asks_for_help(argv[2]);
    if (!(first == "help" && argc == 3) && !verb_first)
        return std::nullopt;
    // The verb stands first in "list -h" but second in "help list"; both give "list" here.
    const std::string_view name = verb_first ? first : argv[2];
    const Verb *v = verb_named(name);
    if (v == nullptr)
        return usage_error("no verb " + dirwarp::quote(name));
    out.put(verb_help(*v));
    return success_status;
}

// Help has to come before the table lookup, because "help", "--help" and "-h" are not entries and
// would be refused there as unknown verbs.
int run(int argc, char **argv, Output &out)
{
    // Tests whether there is a status, not its value: a status of 0 or a usage error alike means
    // that the command line has been dealt with.
    if (const std::optional<int> status = help(argc, argv, out))
        return *status;
    const std::string_view verb = argc > 1 ? argv[1] : "";
    // Only --version alone is taken; "--version x" goes on to the lookup and is refused as an
    // unknown verb.
    if (verb == "--version" && argc == 2) {
        // The pieces are joined at compile time, so the macro must expand to a string literal.
        out.put("dirwarp-map " DIRWARP_MAP_VERSION "\n");
        return success_status;
    }
    const Verb *v = verb_named(verb);
    // No entry has an empty name, so a call without arguments always ends here, and past this
    // point argc is at least 2.
    if (v == nullptr)
        return usage_error(argc < 2 ? "no verb given"
                                    : "unknown verb " + dirwarp::quote(verb));
    enter_verb(v->name);
    // The verb sees only its own arguments: "dirwarp-map explain /a /b" arrives with argc 2 and
    // argv[0] as "/a", not a program name. With no arguments argc is 0.
    return v->run(argc - 2, argv + 2, out);
}

} // namespace
} // namespace dirwarp::tool

int main(int argc, char **argv)
{
    dirwarp::tool::start_up();
    dirwarp::tool::Output out;
    const int status = dirwarp::tool::run(argc, argv, out);
    // Done here, after every way out of run(), so that help, --version and the verbs need not each
    // end with a flush.
    out.flush();
    return status;
}
