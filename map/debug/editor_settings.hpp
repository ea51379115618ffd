// SPDX-License-Identifier: ISC
//
// editor_settings.hpp - the debugger rules of a map as the settings an
// editor hands its debugger.

#ifndef DIRWARP_TOOL_DEBUG_EDITOR_SETTINGS_HPP
#define DIRWARP_TOOL_DEBUG_EDITOR_SETTINGS_HPP

#include <dirwarp/map.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace dirwarp::tool::debug {

// The editor whose format is called name ("vscode", "codelldb" or
// "delve"), or nothing.
enum class Editor { vscode, codelldb, delve };
std::optional<Editor> editor_named(std::string_view name);

// The rules of map as a JSON object holding the editor's one setting, or
// nothing after saying which rule JSON cannot carry.
std::optional<std::string> editor_settings(const dirwarp::map &map,
                                           Editor editor);

} // namespace dirwarp::tool::debug

#endif
