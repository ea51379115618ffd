// SPDX-License-Identifier: ISC
//
// dirwarp-map - write, read and explain BUILD_PATH_PREFIX_MAP values.
//
//   dirwarp-map add NEW OLD [NEW OLD]...   the value with pairs appended
//   dirwarp-map list                       the pairs of the value
//   dirwarp-map explain NAME...            what each tool prints, and why
//   dirwarp-map check [-]                  likely mistakes in the value
//   dirwarp-map unmap NAME...              the names a name may come from
//   dirwarp-map gdb | lldb                 debugger commands that undo it
//   dirwarp-map apply [--paths] [-0] [--] [NAME...]
//                                          names rewritten, from a stream too
//   dirwarp-map scan [OPTION]... PATH...   where source prefixes occur
//   dirwarp-map rewrite [-r] [--dry-run | --diff] [--force] [FILE...]
//                                          occurrences replaced in place
//
// Every verb works through libdirwarp, which is built from the tools' own
// code and so cannot disagree with them.

#include "fatal.hpp"
#include "output.hpp"
#include "verbs.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <new>
#include <string>
#include <string_view>

#include <unistd.h>

namespace {

const char usage_text[] =
    "usage: dirwarp-map add [--empty] NEW OLD [NEW OLD]...\n"
    "       dirwarp-map remove OLD...\n"
    "       dirwarp-map list\n"
    "       dirwarp-map explain NAME...\n"
    "       dirwarp-map check [-]\n"
    "       dirwarp-map unmap NAME...\n"
    "       dirwarp-map gdb | lldb\n"
    "       dirwarp-map apply [--paths] [-0] [--] [NAME...]\n"
    "       dirwarp-map scan [-r] [-l | -c | -q] [-e PREFIX]... [OPTION]...\n"
    "                        PATH...\n"
    "       dirwarp-map rewrite [-r] [--dry-run | --diff] [--force] [FILE...]\n"
    "       dirwarp-map --help | --version\n";

const char help_text[] =
    "\n"
    "Reads the prefix map in BUILD_PATH_PREFIX_MAP.\n"
    "  add      print the value with one element per NEW OLD pair appended\n"
    "           (taking priority), escaped so that any bytes round-trip;\n"
    "           --empty starts from an empty value\n"
    "  remove   print the value without the elements whose source is OLD\n"
    "  list     print the pairs in value order\n"
    "  explain  print what dirwarp-strings and dirwarp-paths print for each\n"
    "           NAME, and which element decided\n"
    "  check    warn about what is almost always a mistake in the value;\n"
    "           with -, in the map line of standard input\n"
    "  unmap    print the names each NAME may have been rewritten from\n"
    "  gdb      print gdb commands that lead it from the rewritten names\n"
    "           to the original files\n"
    "  lldb     the same for lldb\n"
    "  apply    print each NAME, or each line of standard input (each\n"
    "           NUL-terminated name with -0), rewritten as dirwarp-strings\n"
    "           does, or as dirwarp-paths does with --paths\n"
    "  scan     report every occurrence of a source prefix in the files\n"
    "           (under the directories with -r) and inside the archives,\n"
    "           compressed streams and ELF files they are; -l names, -c\n"
    "           counts, -q the status alone, -e PREFIX without a map,\n"
    "           --format=text|json|github|sarif, --no-unpack, --max-size=N,\n"
    "           --max-depth=N; status 1 when there is one, 2 on an error\n"
    "  rewrite  replace every occurrence by its replacement prefix, in each\n"
    "           FILE in place (under the directories with -r) or from\n"
    "           standard input to standard output; --dry-run says what\n"
    "           would change, --diff shows it, --force replaces read-only\n"
    "           files and files whose rights cannot all be kept\n";

struct Verb {
    std::string_view name;
    // cppcheck-suppress unusedStructMember
    int (*run)(int argc, char **argv, Output &out);
};

// One line a verb, so that a verb comes and goes without touching the rest.
// clang-format off
constexpr Verb verbs[] = {
    {"add", add_verb},
    {"list", list_verb},
    {"explain", explain_verb},
    {"remove", remove_verb},
    {"check", check_verb},
    {"unmap", unmap_verb},
    {"gdb", gdb_verb},
    {"lldb", lldb_verb},
    {"apply", apply_verb},
    {"scan", scan_verb},
    {"rewrite", rewrite_verb},
};
// clang-format on

[[noreturn]] void out_of_storage()
{
    errno = ENOMEM;
    fatal("failed to allocate memory");
}

int run(int argc, char **argv, Output &out)
{
    const std::string_view verb = argc > 1 ? argv[1] : "";
    if (verb == "--help" && argc == 2) {
        out.put(std::string(usage_text) + help_text);
        return EXIT_SUCCESS;
    }
    if (verb == "--version" && argc == 2) {
        out.put("dirwarp-map " DIRWARP_MAP_VERSION "\n");
        return EXIT_SUCCESS;
    }
    const auto *v = std::find_if(std::begin(verbs), std::end(verbs),
                                 [&](const Verb &x) { return x.name == verb; });
    if (v == std::end(verbs))
        return usage_error(argc < 2
                               ? "no verb given"
                               : "unknown verb '" + std::string(verb) + "'");
    return v->run(argc - 2, argv + 2, out);
}

} // namespace

int usage_error(const std::string &message)
{
    fprintf(stderr, "%s\n%s", message.c_str(), usage_text);
    return 2;
}

namespace {
int failure_status = EXIT_FAILURE;
} // namespace

void set_failure_status(int status)
{
    failure_status = status;
}

void fatal(const char *text)
{
    // scan's threads may run out of storage at once: the first to get
    // here reports and ends the run, the others wait for that.
    static std::atomic_flag ending;
    if (ending.test_and_set())
        for (;;)
            pause();
    perror(text);
    _exit(failure_status);
}

void start_up()
{
    signal(SIGPIPE, SIG_IGN);
    std::set_new_handler(out_of_storage);
}

int main(int argc, char **argv)
{
    start_up();
    Output out;
    const int status = run(argc, argv, out);
    out.flush();
    return status;
}
