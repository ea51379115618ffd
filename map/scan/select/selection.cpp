// SPDX-License-Identifier: ISC
//
// selection.cpp - the globs and the shard applied to a path.

#include "scan/select/selection.hpp"

#include "scan/select/glob.hpp"

#include <algorithm>

namespace dirwarp::tool::select {

namespace {

// False for an empty list, which suits the exclusions; for the inclusions, where no glob means
// everything, callers test for empty first.
bool any_matches(const std::vector<std::string> &globs, std::string_view path)
{
    return std::any_of(globs.begin(), globs.end(), [&](const std::string &g) {
        return glob_matches(g, path);
    });
}

} // namespace

bool Selection::any() const
{
    // A shard count of 1 divides nothing, so it does not count as a selection.
    return !excluded.empty() || !included.empty() || !excluded_dirs.empty() ||
           shard.count > 1;
}

bool Selection::enters(std::string_view path) const
{
    return !any_matches(excluded_dirs, path);
}

bool Selection::takes(std::string_view path) const
{
    // The shard is given the plain path so that "./a" and "a" fall in the same one; glob_matches
    // does this for itself.
    return !any_matches(excluded, path) && shard.holds(plain_path(path));
}

bool Selection::chosen_file(std::string_view path) const
{
    return included.empty() || any_matches(included, path);
}

bool Selection::passed_over(std::string_view name) const
{
    // The walk's enters never sees a member's directories, so the directory globs are tried here
    // on each directory above the name. The shard plays no part for members.
    return any_matches(excluded, name) ||
           std::any_of(excluded_dirs.begin(), excluded_dirs.end(),
                       [&](const std::string &g) {
                           return glob_matches_above(g, name);
                       });
}

bool Selection::chosen(std::string_view name) const
{
    return included.empty() || any_matches(included, name);
}

std::string_view below(std::string_view operand, std::string_view name)
{
    // Only the operand's length is used, so name must begin with it. "d" leaves "/a/b" of "d/a/b",
    // hence the loop over slashes.
    name.remove_prefix(std::min(operand.size(), name.size()));
    while (name.starts_with('/'))
        name.remove_prefix(1);
    return name;
}

} // namespace dirwarp::tool::select
