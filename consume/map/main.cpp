// SPDX-License-Identifier: ISC
//
// dirwarp-map - write, read and explain BUILD_PATH_PREFIX_MAP values.
//
//   dirwarp-map add NEW OLD [NEW OLD]...   the value with pairs appended
//   dirwarp-map list                       the pairs of the value
//   dirwarp-map explain NAME...            what each tool prints, and why
//
// Every verb works through libdirwarp, which is built from the tools' own
// code and so cannot disagree with them.

#include "fatal.hpp"
#include "output.hpp"
#include "verbs.hpp"

#include <algorithm>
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

const char usage_text[] = "usage: dirwarp-map add NEW OLD [NEW OLD]...\n"
                          "       dirwarp-map list\n"
                          "       dirwarp-map explain NAME...\n"
                          "       dirwarp-map --help | --version\n";

const char help_text[] =
    "\n"
    "Reads the prefix map in BUILD_PATH_PREFIX_MAP.\n"
    "  add      print the value with one element per NEW OLD pair appended\n"
    "           (taking priority), escaped so that any bytes round-trip\n"
    "  list     print the pairs in value order\n"
    "  explain  print what dirwarp-strings and dirwarp-paths print for each\n"
    "           NAME, and which element decided\n";

struct Verb {
    std::string_view name;
    // cppcheck-suppress unusedStructMember
    int (*run)(int argc, char **argv, Output &out);
};

constexpr Verb verbs[] = {
    {"add", add_verb},
    {"list", list_verb},
    {"explain", explain_verb},
};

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
        out.put("dirwarp-map " DIRWARP_VERSION "\n");
        return EXIT_SUCCESS;
    }
    const auto *v = std::find_if(std::begin(verbs), std::end(verbs),
                                 [&](const Verb &x) { return x.name == verb; });
    if (v == std::end(verbs))
        return usage_error();
    return v->run(argc - 2, argv + 2, out);
}

} // namespace

int usage_error()
{
    fputs(usage_text, stderr);
    return 2;
}

void fatal(const char *text)
{
    perror(text);
    _exit(EXIT_FAILURE);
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
