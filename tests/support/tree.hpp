// SPDX-License-Identifier: ISC
//
// tree.hpp - a directory of files made for one test and removed after it.

#ifndef DIRWARP_TESTS_TREE_HPP
#define DIRWARP_TESTS_TREE_HPP

#include <string>
#include <utility>
#include <vector>

struct Entry {
    std::string name;   // relative, "/" between directories
    std::string bytes;  // the contents of a file
    std::string target; // when not empty: a symbolic link to target
};

class Tree {
  public:
    explicit Tree(const std::vector<Entry> &entries);
    ~Tree();
    Tree(const Tree &) = delete;
    Tree &operator=(const Tree &) = delete;

    [[nodiscard]] const std::string &dir() const { return dir_; }
    [[nodiscard]] std::string path(const std::string &name) const
    {
        return dir_ + "/" + name;
    }
    // The bytes of the file name.
    [[nodiscard]] std::string read(const std::string &name) const;
    // The names of the entries of the tree, "/" between directories, in
    // name order.
    [[nodiscard]] std::vector<std::string> names() const;

  private:
    std::string dir_;
};

#endif
