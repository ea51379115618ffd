// SPDX-License-Identifier: ISC
//
// flags_siblings.cpp - the names beside a directory that share its name as
// a byte prefix, read from the directory that holds it.

#include "flags/flags.hpp"

#include "common/files/directory.hpp"

#include <algorithm>
#include <string>

#include <unistd.h>

namespace dirwarp::tool::flags {

namespace {

// The names in directory, in order; none when it cannot be read, since
// nothing in it can be compiled then either.
std::vector<std::string> sorted_names(const std::string &directory)
{
    std::vector<std::string> names;
    const int fd = open_directory(directory);
    if (fd < 0)
        return names;
    // A directory that fails part of the way gives the names read so far.
    (void)read_directory(
        fd, [&](const dirent &e) { names.emplace_back(e.d_name); });
    close(fd);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

std::vector<std::string> Siblings::of(std::string_view path)
{
    const size_t slash = path.rfind('/');
    const bool bare = slash == std::string_view::npos;
    const std::string parent =
        bare ? "." : std::string(slash == 0 ? "/" : path.substr(0, slash));
    const std::string_view base = bare ? path : path.substr(slash + 1);
    const std::string_view head = bare ? "" : path.substr(0, slash + 1);
    auto known = names_.find(parent);
    if (known == names_.end())
        known = names_.emplace(parent, sorted_names(parent)).first;
    const std::vector<std::string> &names = known->second;
    std::vector<std::string> found;
    for (auto n = std::upper_bound(names.begin(), names.end(), base);
         n != names.end() && n->starts_with(base); ++n)
        found.push_back(std::string(head).append(*n));
    return found;
}

} // namespace dirwarp::tool::flags
