// SPDX-License-Identifier: ISC
//
// launch.cpp - the launcher's one path: find the compiler behind the words
// it is given, learn what it is, add the options and become it.  Every
// argument the user gave reaches the compiler as it was, in its place.

#include "launch/launch.hpp"

#include "common/output.hpp"
#include "launch/added_options.hpp"
#include "launch/call_map.hpp"
#include "launch/compiler_args.hpp"
#include "launch/identity_cache.hpp"

#include <dirwarp/map_format.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace dirwarp::tool::launch {

namespace {

constexpr int usage_status = 2;
constexpr int failed_status = 125; // the launcher's own, as env(1)'s
constexpr int cannot_run_status = 126;
constexpr int not_found_status = 127;

constexpr const char *usage =
    "usage: dirwarp-launch [--show] COMPILER [ARG]...\n"
    "       dirwarp-launch --help | --version\n"
    "\n"
    "Runs COMPILER with ARGs and, before them, the prefix-map options that\n"
    "make it write the names dirwarp-strings prints for the map in\n"
    "BUILD_PATH_PREFIX_MAP (and the temporary directories of\n"
    "DIRWARP_TEMP_ROOTS).  COMPILER is gcc, clang or rustc under any name,\n"
    "after ccache, sccache or distcc if they come first.  --show prints the\n"
    "command, one argument a line, instead of running it.\n";

// Programs that take the compiler as their first argument.
constexpr std::array<std::string_view, 5> wrappers = {
    "ccache", "sccache", "distcc", "icecc", "buildcache"};

void tell(std::string_view text)
{
    const std::string line = "dirwarp-launch: " + std::string(text) + "\n";
    static_cast<void>(write_all(STDERR_FILENO, line.data(), line.size()));
}

std::string_view base_name(std::string_view word)
{
    const size_t slash = word.rfind('/');
    return slash == std::string_view::npos ? word : word.substr(slash + 1);
}

bool executable_file(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

std::string resolved(const std::string &path)
{
    char out[PATH_MAX];
    return realpath(path.c_str(), out) != nullptr ? std::string(out) : path;
}

// Whether found is this program: a build system that sets the launcher
// both ways (CMake's launcher variable and CC) calls it twice.
bool is_self(const std::string &found)
{
    if (base_name(found) != "dirwarp-launch")
        return false;
    return resolved(found) == resolved("/proc/self/exe");
}

struct Command {
    size_t first = 0;    // the word run: a wrapper or the compiler
    size_t compiler = 0; // the compiler's word
    std::string run;     // the program of the first word
    std::string found;   // the compiler's program
};

// The words of argv from start: itself skipped, wrappers kept before the
// compiler.  Nothing after saying what cannot be found.
std::optional<Command> command_of(int argc, char **argv, int start, int &status)
{
    Command c;
    for (int i = start; i < argc; ++i) {
        const std::string found = found_program(argv[i]);
        if (found.empty()) {
            tell(std::string(argv[i]) + ": command not found");
            status = not_found_status;
            return std::nullopt;
        }
        if (c.run.empty() && is_self(found))
            continue;
        if (c.run.empty()) {
            c.first = static_cast<size_t>(i);
            c.run = found;
        }
        const std::string_view name = base_name(argv[i]);
        if (std::find(wrappers.begin(), wrappers.end(), name) !=
                wrappers.end() &&
            i + 1 < argc)
            continue;
        c.compiler = static_cast<size_t>(i);
        c.found = found;
        return c;
    }
    status = usage_status;
    static_cast<void>(write_all(STDERR_FILENO, usage, std::strlen(usage)));
    return std::nullopt;
}

int shown(const std::vector<char *> &args)
{
    std::string text;
    for (const char *a : args)
        if (a != nullptr)
            text.append(a).append("\n");
    return write_all(STDOUT_FILENO, text.data(), text.size()) != 0
               ? 0
               : failed_status;
}

int become(const std::string &program, std::vector<char *> &args)
{
    args.push_back(nullptr);
    execv(program.c_str(), args.data());
    const int err = errno;
    tell(std::string(args[0]) + ": " + std::strerror(err));
    return err == ENOENT ? not_found_status : cannot_run_status;
}

// Whether there is a map to add: without one the compiler is run at once,
// unchanged, and asked nothing.
bool map_given()
{
    const char *roots = std::getenv(temp_roots_variable);
    return dirwarp::environ_value() != nullptr ||
           (roots != nullptr && *roots != '\0');
}

} // namespace

std::string found_program(std::string_view word)
{
    if (word.find('/') != std::string_view::npos)
        return executable_file(std::string(word)) ? std::string(word) : "";
    const char *path = std::getenv("PATH");
    std::string_view dirs =
        path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    for (;;) {
        const size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        std::string candidate =
            (dir.empty() ? std::string(".") : std::string(dir)) + "/" +
            std::string(word);
        if (executable_file(candidate))
            return candidate;
        if (colon == std::string_view::npos)
            return "";
        dirs.remove_prefix(colon + 1);
    }
}

int launch_main(int argc, char **argv)
{
    int start = 1;
    bool show = false;
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (first == "--help") {
        return write_all(STDOUT_FILENO, usage, std::strlen(usage)) != 0
                   ? 0
                   : failed_status;
    }
    if (first == "--version") {
        constexpr std::string_view v =
            "dirwarp-launch " DIRWARP_MAP_VERSION "\n";
        return write_all(STDOUT_FILENO, v.data(), v.size()) != 0
                   ? 0
                   : failed_status;
    }
    if (first == "--show") {
        show = true;
        start = 2;
    }
    int status = 0;
    const std::optional<Command> c = command_of(argc, argv, start, status);
    if (!c)
        return status;
    std::vector<char *> args(argv + c->first, argv + c->compiler + 1);
    const std::span<char *const> rest(argv + c->compiler + 1, argv + argc);
    std::vector<std::string> added;
    if (map_given()) {
        const Identity id = cached_identity(c->found);
        const Facts facts = facts_of(rest, id.family);
        if (id.family != Family::other) {
            const std::optional<dirwarp::map> map = call_map(facts.words);
            if (!map)
                return failed_status;
            added = added_options(*map, id, facts);
        }
    }
    for (std::string &a : added)
        // cppcheck-suppress useStlAlgorithm
        args.push_back(a.data());
    args.insert(args.end(), rest.begin(), rest.end());
    return show ? shown(args) : become(c->run, args);
}

} // namespace dirwarp::tool::launch
