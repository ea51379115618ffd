// SPDX-License-Identifier: ISC
//
// flags_siblings.cpp - the names beside a directory that share its name as
// a byte prefix, read from the directory that holds it.

#include "flags.hpp"

#include <memory>
#include <string>

#include <dirent.h>

std::string_view without_trailing_slashes(std::string_view name)
{
    while (!name.empty() && name.back() == '/')
        name.remove_suffix(1);
    return name;
}

std::vector<std::string> byte_siblings(std::string_view path)
{
    const size_t slash = path.rfind('/');
    const std::string parent =
        slash == std::string_view::npos
            ? "."
            : std::string(slash == 0 ? "/" : path.substr(0, slash));
    const std::string_view base =
        slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::string_view head =
        slash == std::string_view::npos ? "" : path.substr(0, slash + 1);
    std::vector<std::string> found;
    // A directory that cannot be read has no siblings anyone can compile.
    const std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir(parent.c_str()),
                                                   closedir);
    if (!dir)
        return found;
    while (const dirent *e = readdir(dir.get())) {
        const std::string_view name = e->d_name;
        if (name.size() > base.size() && name.starts_with(base))
            found.push_back(std::string(head) + std::string(name));
    }
    return found;
}
