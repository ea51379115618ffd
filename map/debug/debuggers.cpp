// SPDX-License-Identifier: ISC
//
// debuggers.cpp - dirwarp-map gdb and dirwarp-map lldb: the commands that
// undo the map for a debugger, so that it opens the original source files
// of a program built with the map.  Both debuggers use the first of their
// rules that matches a name, which is the order debugger_rules() gives.

#include "common/command_line.hpp"
#include "common/exit_status.hpp"
#include "common/messages.hpp"
#include "common/value/environ_map.hpp"
#include "common/value/map_warnings.hpp"
#include "debug/debugger_rules.hpp"
#include "debug/verbs.hpp"

#include <string>
#include <string_view>

#include <sys/stat.h>

namespace dirwarp::tool::debug {

namespace {

// bytes as an argument of a debugger's commands, which both debuggers
// read inside double quotes with backslash escapes; each byte of special
// is written after a backslash.  lldb evaluates what lies between
// backticks even inside double quotes, so its rules escape "`" as well:
//   argument("/a \"b\"", gdb_special)  => "/a \"b\""
//   argument("/a`3+4`", lldb_special) => "/a\`3+4\`"
std::string argument(std::string_view bytes, std::string_view special)
{
    std::string out = "\"";
    for (const char c : bytes) {
        if (special.find(c) != std::string_view::npos)
            out += '\\';
        out += c;
    }
    return out + "\"";
}

constexpr std::string_view gdb_special = "\"\\";
constexpr std::string_view lldb_special = "\"\\`";

// A command file has one command a line, and a carriage return would end
// it too.
bool fits_a_line(const Rule &r)
{
    return r.from.find_first_of("\n\r") == std::string::npos &&
           r.to.find_first_of("\n\r") == std::string::npos;
}

bool exists(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

int commands(int argc, char **argv, const char *verb, const char *head,
             std::string (*command)(const Rule &), Output &out)
{
    const auto line = parse_command_line(verb, argc, argv, {});
    if (!line)
        return usage_status;
    if (!line->operands.empty())
        return usage_error(std::string(verb) + " takes no arguments");
    const auto map = environ_map();
    if (!map)
        return refused_status();
    warn_if_no_elements(*map);
    std::string text = head;
    for (const Rule &r : debugger_rules(*map))
        text += command(r);
    out.put(text);
    return success_status;
}

// What stands in for a rule that cannot be written.
std::string unwritable(const Rule &r)
{
    return "# a command cannot hold a line break: " + dirwarp::quote(r.from) +
           " -> " + dirwarp::quote(r.to) + "\n";
}

std::string gdb_command(const Rule &r)
{
    if (!fits_a_line(r))
        return unwritable(r);
    return "set substitute-path " + argument(r.from, gdb_special) + " " +
           argument(r.to, gdb_special) + "\n";
}

// lldb refuses a rule whose directory is missing, and a refused command
// ends the command file: such a rule is left as a comment.
std::string lldb_command(const Rule &r)
{
    if (!fits_a_line(r))
        return unwritable(r);
    std::string line = "settings append target.source-map " +
                       argument(r.from, lldb_special) + " " +
                       argument(r.to, lldb_special) + "\n";
    if (!exists(r.to))
        return "# " + dirwarp::quote(r.to) + " does not exist here: " + line;
    return line;
}

} // namespace

int gdb_verb(int argc, char **argv, Output &out)
{
    return commands(argc, argv, "gdb",
                    "# gdb commands that undo BUILD_PATH_PREFIX_MAP: "
                    "gdb -x FILE, or source FILE\n",
                    gdb_command, out);
}

int lldb_verb(int argc, char **argv, Output &out)
{
    return commands(argc, argv, "lldb",
                    "# lldb commands that undo BUILD_PATH_PREFIX_MAP: "
                    "lldb -s FILE, or command source FILE\n",
                    lldb_command, out);
}

} // namespace dirwarp::tool::debug
