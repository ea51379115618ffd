// SPDX-License-Identifier: ISC
//
// exec.cpp - dirwarp-map exec [-v] [--cwd-as=NEW] [--temp-root=ROOT]...
// [--temp-as=NEW] [--scan=PATH]... [--] COMMAND [ARG]...: the command run
// with the map extended by what is known only now and the launcher set
// for the build systems it may run; then, with --scan, its outputs
// scanned with the same map.

#include "common/command_line.hpp"
#include "common/exit_status.hpp"
#include "common/messages.hpp"
#include "common/value/environ_map.hpp"
#include "exec/environment.hpp"
#include "exec/run_command.hpp"
#include "exec/verbs.hpp"
#include "launch/call_map.hpp"
#include "launch/launch.hpp"
#include "scan/verbs.hpp"

#include <dirwarp/map_format.hpp>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace dirwarp::tool::exec {

namespace {

constexpr OptionForm forms[] = {{"-v"},
                                {"--verbose"},
                                {"--cwd-as", "NEW"},
                                {"--temp-root", "ROOT"},
                                {"--temp-as", "NEW"},
                                {"--scan", "PATH"}};

struct Request {
    bool verbose = false;
    std::optional<std::string> cwd_as;
    std::vector<std::string> temp_roots;
    std::string temp_as = "/usr/src/build";
    std::vector<std::string> scan;
    std::vector<char *> command;
};

std::optional<Request> request(int argc, char **argv)
{
    const auto line =
        parse_command_line("exec", argc, argv, forms, Order::first);
    if (!line)
        return std::nullopt;
    Request r;
    for (const GivenOption &o : line->options) {
        if (o.name == "-v" || o.name == "--verbose")
            r.verbose = true;
        else if (o.name == "--cwd-as")
            r.cwd_as = o.value;
        else if (o.name == "--temp-root")
            r.temp_roots.emplace_back(o.value);
        else if (o.name == "--temp-as")
            r.temp_as = o.value;
        else
            r.scan.emplace_back(o.value);
    }
    r.command = line->operands;
    if (r.command.empty()) {
        usage_error("exec needs a COMMAND");
        return std::nullopt;
    }
    return r;
}

void tell(const Request &r, const std::string &text)
{
    if (r.verbose)
        say({.severity = Severity::note,
             .named = true,
             .about = "exec",
             .text = text});
}

// The working directory by each name a compiler may write it by: the
// one getcwd gives and $PWD when that names the same directory.
std::vector<std::string> working_names()
{
    std::vector<std::string> names;
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) == nullptr)
        return names;
    names.emplace_back(here);
    const char *pwd = std::getenv("PWD");
    struct stat a {};
    struct stat b {};
    if (pwd != nullptr && pwd[0] == '/' && names[0] != pwd &&
        stat(pwd, &a) == 0 && stat(here, &b) == 0 && a.st_ino == b.st_ino &&
        a.st_dev == b.st_dev)
        names.emplace_back(pwd);
    return names;
}

std::string shown_element(const std::string &replacement,
                          const std::string &source)
{
    return dirwarp::quote(dirwarp::encode_side(replacement) + "=" +
                          dirwarp::encode_side(source));
}

// The launcher beside this program, as installed and as built, else the
// one on PATH.
std::optional<std::string> launcher()
{
    char self[PATH_MAX];
    if (realpath("/proc/self/exe", self) != nullptr) {
        std::string beside(self);
        beside.replace(beside.rfind('/') + 1, std::string::npos,
                       "dirwarp-launch");
        if (access(beside.c_str(), X_OK) == 0)
            return beside;
    }
    std::string found = launch::found_program("dirwarp-launch");
    if (!found.empty())
        return found;
    say({.named = true,
         .about = "exec",
         .text = "no dirwarp-launch beside dirwarp-map nor on PATH"});
    return std::nullopt;
}

void set(const Request &r, const std::string &name, const std::string &value)
{
    setenv(name.c_str(), value.c_str(), 1);
    tell(r, name + "=" + dirwarp::quote(value));
}

// The map of the build: the map as it stands, the working directory last
// so that it wins.  The temporary roots are handed to the launcher, which
// sees the directories under them.
launch::Pairs build_pairs(const Request &r, const dirwarp::map &map)
{
    launch::Pairs pairs = launch::pairs_of(map);
    if (r.cwd_as)
        for (const std::string &dir : working_names()) {
            pairs.emplace_back(*r.cwd_as, dir);
            tell(r, "element " + shown_element(*r.cwd_as, dir));
        }
    return pairs;
}

bool set_temp_roots(const Request &r)
{
    if (r.temp_roots.empty())
        return true;
    launch::Pairs roots;
    const char *old = std::getenv(launch::temp_roots_variable);
    if (old != nullptr && *old != '\0') {
        const auto kept = checked_map(dirwarp::map::decode(old), old,
                                      launch::temp_roots_variable);
        if (!kept)
            return false;
        roots = launch::pairs_of(*kept);
    }
    for (const std::string &root : r.temp_roots) {
        roots.emplace_back(r.temp_as, root);
        tell(r, "element " + shown_element(r.temp_as, root + "/*") +
                    " for each compiler call");
    }
    set(r, launch::temp_roots_variable, launch::value_of(roots));
    return true;
}

// scan -r of the paths, with the map of the build and the roots as
// elements of their own, so that a name left under one is found too.
int scanned(const Request &r, launch::Pairs pairs, Output &out)
{
    for (const std::string &root : r.temp_roots)
        // cppcheck-suppress useStlAlgorithm
        pairs.emplace_back(r.temp_as, root);
    setenv(dirwarp::map_variable, launch::value_of(pairs).c_str(), 1);
    std::vector<std::string> words = {"-r"};
    words.insert(words.end(), r.scan.begin(), r.scan.end());
    std::vector<char *> args;
    args.reserve(words.size() + 1);
    for (std::string &w : words)
        // cppcheck-suppress useStlAlgorithm
        args.push_back(w.data());
    args.push_back(nullptr);
    enter_verb("scan");
    return scan::scan_verb(static_cast<int>(words.size()), args.data(), out);
}

} // namespace

int exec_verb(int argc, char **argv, Output &out)
{
    const std::optional<Request> r = request(argc, argv);
    if (!r)
        return usage_status;
    const auto map = environ_map();
    if (!map)
        return refused_status();
    const std::optional<std::string> program = launcher();
    if (!program)
        return stopped_status();
    const launch::Pairs pairs = build_pairs(*r, *map);
    if (r->cwd_as)
        set(*r, dirwarp::map_variable, launch::value_of(pairs));
    if (!set_temp_roots(*r))
        return refused_status();
    const auto with = dirwarp::map::from_pairs(pairs);
    if (!with)
        return refused_status();
    for (const Setting &s : launcher_settings(*program, *with))
        set(*r, s.name, s.value);
    out.flush();
    const int status = run_command(r->command);
    if (status != 0 || r->scan.empty())
        return status;
    return scanned(*r, pairs, out);
}

} // namespace dirwarp::tool::exec
