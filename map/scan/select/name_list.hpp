// SPDX-License-Identifier: ISC
//
// name_list.hpp - the names of --files-from=FILE|-: one a line, or each
// ended by a NUL with -0.

#ifndef DIRWARP_TOOL_SELECT_NAME_LIST_HPP
#define DIRWARP_TOOL_SELECT_NAME_LIST_HPP

#include <functional>
#include <string>
#include <string_view>

namespace dirwarp::tool::select {

// The longest name a list may hold: a longer one is no file name, and
// holding it would let the list take any amount of storage.
constexpr size_t longest_listed_name = size_t{1} << 20;

// Hands each name of the list at fd to take as it is read, without its
// end; an empty name (a blank line) is none, and the last name needs no
// end.  Returns 0, or the errno of the read that failed (EFBIG for a name
// past longest_listed_name), after handing on every name read before it.
//   "a\n\nb c\nd", '\n'  => "a", "b c", "d"
//   "a\nb\0c\0", '\0'    => "a\nb", "c"
int read_names(int fd, char end, const std::function<void(std::string)> &take);

// The same for the list named name, "-" for standard input; errors said
// on standard error.  Returns false after one.
bool read_name_list(const std::string &name, char end,
                    const std::function<void(std::string)> &take);

} // namespace dirwarp::tool::select

#endif
