// SPDX-License-Identifier: ISC
//
// selected_files.hpp - the files of scan's operands and of its list of
// names that the selection takes, in the order they are named and found.

#ifndef DIRWARP_TOOL_SELECT_SELECTED_FILES_HPP
#define DIRWARP_TOOL_SELECT_SELECTED_FILES_HPP

#include "scan/select/selection.hpp"
#include "search/walk/walk.hpp"

#include <functional>
#include <span>
#include <string>

namespace dirwarp::tool::select {

// --files-from: the list's name ("" for none, "-" for standard input)
// and what ends a name in it.
struct NameList {
    std::string name;
    char end = '\n';
};

// Hands to add each file that s takes, of the operands and then of the
// names of list, each taken as an operand: a name as given ("-" standard
// input), or with recursive and a directory the files under it, in the
// directories s enters.  Returns false after saying on standard error what
// could not be read (a directory, the list).
bool collect_selected(const Selection &s, bool recursive,
                      std::span<char *const> operands, const NameList &list,
                      const std::function<void(search::File)> &add);

} // namespace dirwarp::tool::select

#endif
