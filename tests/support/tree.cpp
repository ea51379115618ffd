// SPDX-License-Identifier: ISC

#include "tree.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <stdlib.h>

namespace fs = std::filesystem;

Tree::Tree(const std::vector<Entry> &entries)
{
    std::string templ = fs::temp_directory_path() / "dirwarp-tree.XXXXXX";
    // mkdtemp replaces the X's in place, so templ names the new directory only after this call.
    if (mkdtemp(templ.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    dir_ = templ;
    for (const Entry &e : entries) {
        const fs::path p = path(e.name);
        fs::create_directories(p.parent_path());
        // The target is tested first, so bytes given beside a target are not used.
        if (!e.target.empty()) {
            fs::create_symlink(e.target, p);
        } else if (e.name.ends_with('/')) {
            fs::create_directories(p);
        } else {
            std::ofstream(p, std::ios::binary) << e.bytes;
        }
    }
}

Tree::~Tree()
{
    // The overload taking an error code keeps a failed removal from throwing out of the
    // destructor.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

std::string Tree::read(const std::string &name) const
{
    std::ifstream in(path(name), std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> Tree::names() const
{
    std::vector<std::string> all;
    for (const auto &e : fs::recursive_directory_iterator(dir_))
        all.push_back(fs::relative(e.path(), dir_).string());
    // Directory iteration has no specified order, so only sorted names can be compared.
    std::sort(all.begin(), all.end());
    return all;
}
