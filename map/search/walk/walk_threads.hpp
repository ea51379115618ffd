// SPDX-License-Identifier: ISC
//
// walk_threads.hpp - the walk of a tree whose directories several threads
// read at once.

#ifndef DIRWARP_TOOL_SEARCH_WALK_THREADS_HPP
#define DIRWARP_TOOL_SEARCH_WALK_THREADS_HPP

#include "search/walk/walk.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace dirwarp::tool::search {

// What collect() hands the files and errors of a walk to.
struct Handed {
    const std::function<void(File)> &add;
    const std::function<bool(std::string_view)> &enter;
    const Unread &unread;
};

// collect() for the directory operand, with readers threads besides this
// one reading directories ahead of it.
bool collect_threaded(const std::string &operand, const Handed &to,
                      size_t readers);

} // namespace dirwarp::tool::search

#endif
