// SPDX-License-Identifier: ISC
//
// explain.cpp - dirwarp-map explain NAME...: what each tool prints for a
// name, and which element decided.

#include "common/exit_status.hpp"
#include "common/messages.hpp"
#include "common/value/environ_map.hpp"
#include "edit/verbs.hpp"

#include <string>
#include <string_view>

namespace dirwarp::tool::edit {

namespace {

// "by element N" or "no element matched".
std::string decided_by(size_t element)
{
    return element == 0 ? "no element matched"
                        : "by element " + std::to_string(element);
}

std::string explained(const char *tool, const dirwarp::rewritten &r,
                      const char *note = "")
{
    return std::string("  ") + tool + ": " + dirwarp::quote(r.str()) + ", " +
           decided_by(r.element) + note + "\n";
}

// What is shown is argument mode; dirwarp-strings reads a first argument
// that begins with "-" as the switch to stdin mode instead.
const char *mode_note(std::string_view name)
{
    return name.starts_with('-')
               ? " (as the first argument it selects stdin mode instead)"
               : "";
}

} // namespace

int explain_verb(int argc, char **argv, Output &out)
{
    if (argc == 0)
        return usage_error("explain needs at least one NAME");
    const auto map = environ_map();
    if (!map)
        return refused_status();
    for (int i = 0; i < argc; ++i) {
        const std::string_view name = argv[i];
        out.put(
            dirwarp::quote(name) + "\n" +
            explained("dirwarp-strings", map->strings(name), mode_note(name)) +
            explained("dirwarp-paths", map->paths(name)));
    }
    return success_status;
}

} // namespace dirwarp::tool::edit
