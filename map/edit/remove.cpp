// SPDX-License-Identifier: ISC
//
// remove.cpp - dirwarp-map remove OLD...: the value without the elements
// whose source prefix is one of the OLDs.

#include "common/exit_status.hpp"
#include "common/messages.hpp"
#include "common/value/environ_map.hpp"
#include "edit/verbs.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace dirwarp::tool::edit {

// Prints the map value again without the elements whose decoded source equals one of the
// arguments, then warns about the arguments never marked as found. The comparison is of the whole
// source: an OLD of /a leaves an element for /a/b alone. Kept elements stay in value order and are
// encoded anew.
int remove_verb(int argc, char **argv, Output &out)
{
    if (argc == 0)
        return usage_error("remove needs at least one OLD");
    const auto map = environ_map();
    if (!map)
        return refused_status();
    const std::vector<std::string_view> olds(argv, argv + argc);
    std::vector<bool> found(olds.size());
    std::string result;
    for (size_t i = 1; i <= map->size(); ++i) {
        const dirwarp::pair p = map->at(i);
        const auto old = std::find(olds.begin(), olds.end(), p.source);
        if (old != olds.end()) {
            found[static_cast<size_t>(old - olds.begin())] = true;
            continue;
        }
        // Each kept element holds at least its "=", so an empty result means that none came
        // before.
        if (!result.empty())
            result += ':';
        result += dirwarp::encode_side(p.replacement) + "=" +
                  dirwarp::encode_side(p.source);
    }
    // With every element removed this is an empty line.
    out.put(result + "\n");
    for (size_t i = 0; i < olds.size(); ++i)
        if (!found[i])
            say({.severity = Severity::warning,
                 .text = "no element has the source prefix " +
                         dirwarp::quote(olds[i])});
    return success_status;
}

} // namespace dirwarp::tool::edit
