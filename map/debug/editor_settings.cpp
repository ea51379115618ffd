// SPDX-License-Identifier: ISC
//
// editor_settings.cpp - the rules of gdb and lldb, in their order, as the
// launch settings of an editor's debugger:
//   vscode:   cppdbg's "sourceFileMap", {NAME IN THE PROGRAM: FILE}
//   codelldb: CodeLLDB's "sourceMap", the same object, which it hands lldb
//             as target.source-map
//   delve:    Delve's "substitutePath", [{"from": FILE, "to": NAME IN THE
//             PROGRAM}], as the Go extension and dlv dap take it
// Each takes the first entry that matches, as gdb and lldb do, so the
// order of debugger_rules() (the longest name in the program first) leads
// each name back to one file.  A name in the program is the from of one
// rule only, so no key of an object is written twice.

#include "debug/editor_settings.hpp"

#include "common/messages.hpp"
#include "common/text/json.hpp"
#include "debug/debugger_rules.hpp"

#include <dirwarp/map_format.hpp>

#include <vector>

namespace dirwarp::tool::debug {

namespace {

// "A": "B", or {"from": "A", "to": "B"} when named.
void json_pair(std::string_view a, std::string_view b, bool named,
               std::string &out)
{
    if (named)
        out += "{\"from\": ";
    json_string(a, out);
    out += named ? ", \"to\": " : ": ";
    json_string(b, out);
    if (named)
        out += "}";
}

// An editor takes the names as characters, and would take a byte that is
// not UTF-8 for another.
bool utf8(const Rule &r)
{
    if (dirwarp::is_utf8(r.from) && dirwarp::is_utf8(r.to))
        return true;
    say({.named = true,
         .about = "export",
         .text = "the rule " + dirwarp::quote(r.from) + " -> " +
                 dirwarp::quote(r.to) +
                 ": not UTF-8, which JSON cannot carry"});
    return false;
}

const char *setting_name(Editor editor)
{
    switch (editor) {
    case Editor::vscode:
        return "sourceFileMap";
    case Editor::codelldb:
        return "sourceMap";
    case Editor::delve:
        break;
    }
    return "substitutePath";
}

} // namespace

std::optional<Editor> editor_named(std::string_view name)
{
    if (name == "vscode")
        return Editor::vscode;
    if (name == "codelldb")
        return Editor::codelldb;
    if (name == "delve")
        return Editor::delve;
    return std::nullopt;
}

std::optional<std::string> editor_settings(const dirwarp::map &map,
                                           Editor editor)
{
    const std::vector<Rule> rules = debugger_rules(map);
    const bool delve = editor == Editor::delve;
    std::string text = "{\n  \"";
    text += setting_name(editor);
    text += delve ? "\": [" : "\": {";
    for (const Rule &r : rules) {
        if (!utf8(r))
            return std::nullopt;
        text += &r == rules.data() ? "\n    " : ",\n    ";
        if (delve)
            json_pair(r.to, r.from, true, text);
        else
            json_pair(r.from, r.to, false, text);
    }
    text += rules.empty() ? "" : "\n  ";
    return text + (delve ? "]" : "}") + "\n}\n";
}

} // namespace dirwarp::tool::debug
