// SPDX-License-Identifier: ISC
//
// glob.cpp - globs matched a name of a path at a time.

#include "scan/select/glob.hpp"

#include <string>
#include <utility>
#include <vector>

#include <fnmatch.h>

namespace dirwarp::tool::select {

namespace {

std::vector<std::string> names_of(std::string_view path)
{
    std::vector<std::string> names;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        const std::string_view name = path.substr(start, slash - start);
        // "a//b" is "a/b"
        if (!name.empty())
            names.emplace_back(name);
        if (slash == std::string_view::npos)
            return names;
        start = slash + 1;
    }
}

// Whether the glob's names match the path's names: the places in the path
// that the glob's names so far can reach, a name at a time, so that the
// work is the product of the two lengths whatever the "**".
bool names_match(const std::vector<std::string> &glob,
                 const std::vector<std::string> &path)
{
    std::vector<bool> reached(path.size() + 1, false);
    reached[0] = true;
    for (const std::string &g : glob) {
        std::vector<bool> next(path.size() + 1, false);
        if (g == "**") {
            // Any number of names from the first place reached on.
            bool from = false;
            for (size_t p = 0; p <= path.size(); ++p)
                next[p] = from = from || reached[p];
        } else {
            for (size_t p = 0; p < path.size(); ++p)
                next[p + 1] =
                    reached[p] && fnmatch(g.c_str(), path[p].c_str(), 0) == 0;
        }
        reached = std::move(next);
    }
    return reached[path.size()];
}

} // namespace

std::string_view plain_path(std::string_view path)
{
    for (;;) {
        if (path.starts_with("./"))
            path.remove_prefix(2);
        else if (path.starts_with('/'))
            path.remove_prefix(1);
        else
            break;
    }
    while (path.ends_with('/'))
        path.remove_suffix(1);
    return path == "." ? std::string_view() : path;
}

bool glob_matches(std::string_view glob, std::string_view path)
{
    // "testdata/" is "testdata", as a directory glob is written.
    while (glob.size() > 1 && glob.ends_with('/'))
        glob.remove_suffix(1);
    path = plain_path(path);
    const std::vector<std::string> names = names_of(path);
    if (glob.find('/') == std::string_view::npos) {
        if (names.empty())
            return false;
        return fnmatch(std::string(glob).c_str(), names.back().c_str(), 0) == 0;
    }
    return names_match(names_of(glob), names);
}

bool glob_matches_above(std::string_view glob, std::string_view path)
{
    path = plain_path(path);
    for (size_t slash = path.find('/'); slash != std::string_view::npos;
         slash = path.find('/', slash + 1))
        if (glob_matches(glob, path.substr(0, slash)))
            return true;
    return false;
}

} // namespace dirwarp::tool::select
