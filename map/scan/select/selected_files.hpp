// SPDX-License-Identifier: ISC
//
// selected_files.hpp - the files of scan's operands and of its list of
// names that the selection takes, in the order they are named and found.

#ifndef DIRWARP_TOOL_SELECT_SELECTED_FILES_HPP
#define DIRWARP_TOOL_SELECT_SELECTED_FILES_HPP

#include "scan/select/selection.hpp"
#include "search/walk/walk.hpp"

#include <cstddef>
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
// directories s enters, read by readers threads besides this one.  A
// directory that could not be read is handed to add in its place among
// the files, as a File whose unread says so.  Returns false after such a
// directory, or after saying on standard error that the list could not be
// read.
bool collect_selected(const Selection &s, bool recursive,
                      std::span<char *const> operands, const NameList &list,
                      const std::function<void(search::File)> &add,
                      size_t readers);

} // namespace dirwarp::tool::select

#endif
