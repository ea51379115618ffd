// SPDX-License-Identifier: ISC
//
// list.hpp - a prefix_map list for tests, cleared when the test ends,
// whatever it asserted.

#ifndef DIRWARP_TESTS_LIST_HPP
#define DIRWARP_TESTS_LIST_HPP

#include <dirwarp/prefix_map.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

struct List {
    dirwarp::prefix_map *head = nullptr;
    List() = default;
    List(const List &) = delete;
    List &operator=(const List &) = delete;
    ~List() { dirwarp::prefix_map_clear(&head); }

    void push(const char *new_prefix, const char *old_prefix)
    {
        ASSERT_EQ(dirwarp::prefix_map_push(&head, new_prefix, old_prefix), 1);
    }

    // The name rewritten by the list, or the name itself when none matches.
    [[nodiscard]] std::string remap(const char *name) const
    {
        char *mapped = dirwarp::prefix_map_remap_alloc(head, name, malloc);
        std::string result = mapped;
        if (mapped != name)
            free(mapped);
        return result;
    }
};

#endif
