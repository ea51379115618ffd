// SPDX-License-Identifier: ISC
//
// selected_files.cpp - the walk of each operand, its files and directories
// put to the selection.

#include "scan/select/selected_files.hpp"

#include "scan/select/name_list.hpp"

#include <string_view>
#include <utility>

namespace dirwarp::tool::select {

namespace {

// The files of one operand that s takes.
bool collect_operand(const Selection &s, bool recursive,
                     const std::string &operand,
                     const std::function<void(search::File)> &add,
                     size_t readers)
{
    // "-" is standard input, shown as grep shows it.
    if (operand == "-") {
        if (s.takes(operand))
            add(search::File{.name = "(standard input)",
                             .walked = false,
                             .standard_input = true,
                             .chosen = s.chosen_file(operand)});
        return true;
    }
    const search::Unread unreadable = [&](const std::string &name,
                                          const std::string &why) {
        add(search::File{.name = name,
                         .walked = true,
                         .unread = search::unread_line(name, why)});
    };
    if (!s.any())
        return search::collect(operand, recursive, add, {}, unreadable,
                               readers);
    const auto take = [&](search::File f) {
        // A file named is matched by its name as given, one found by its
        // path below the operand.
        const std::string_view path =
            f.walked ? below(operand, f.name) : std::string_view(f.name);
        if (!s.takes(path))
            return;
        f.chosen = s.chosen_file(path);
        add(std::move(f));
    };
    return search::collect(
        operand, recursive, take,
        [&](std::string_view dir) { return s.enters(dir); }, unreadable,
        readers);
}

} // namespace

bool collect_selected(const Selection &s, bool recursive,
                      std::span<char *const> operands, const NameList &list,
                      const std::function<void(search::File)> &add,
                      size_t readers)
{
    bool complete = true;
    for (char *const operand : operands)
        complete =
            collect_operand(s, recursive, operand, add, readers) && complete;
    if (list.name.empty())
        return complete;
    bool listed = true;
    const bool read =
        read_name_list(list.name, list.end, [&](const std::string &n) {
            listed = collect_operand(s, recursive, n, add, readers) && listed;
        });
    return complete && listed && read;
}

} // namespace dirwarp::tool::select
