// SPDX-License-Identifier: ISC
//
// prefix_map_list.hpp - an ordered path-prefix map: the list, its matching
// rule and the rewriting of one name.
//
// A map is a singly linked list of entries, newest first.  Texts are
// NUL-terminated byte strings; only "/" and the NUL mean anything.
// Operations that can fail return 1 on success and 0 on failure.

#ifndef DIRWARP_PREFIX_MAP_LIST_HPP
#define DIRWARP_PREFIX_MAP_LIST_HPP

#include <dirwarp/map_format.hpp>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace dirwarp {

struct prefix_map {
    const char *old_prefix; // source prefix, owned
    const char *new_prefix; // replacement prefix, owned
    size_t old_len;
    size_t new_len;
    prefix_map *next; // next older entry
};

// A fresh copy of s, or nullptr when no storage can be had.
inline char *xstrdup(const char *s)
{
    const size_t size = strlen(s) + 1;
    auto *copy = static_cast<char *>(malloc(size));
    if (copy != nullptr)
        memcpy(copy, s, size);
    return copy;
}

// Adds an entry at the head, so the entry added last is found first.  On
// failure the list is unchanged.
inline int prefix_map_push(prefix_map **map_head, const char *new_prefix,
                           const char *old_prefix)
{
    auto *map = static_cast<prefix_map *>(malloc(sizeof(prefix_map)));
    if (map == nullptr)
        return 0;
    char *old_copy = xstrdup(old_prefix);
    if (old_copy == nullptr) {
        free(map);
        return 0;
    }
    char *new_copy = xstrdup(new_prefix);
    if (new_copy == nullptr) {
        free(old_copy);
        free(map);
        return 0;
    }
    map->old_prefix = old_copy;
    map->old_len = strlen(old_copy);
    map->new_prefix = new_copy;
    map->new_len = strlen(new_copy);
    map->next = *map_head;
    *map_head = map;
    return 1;
}

// Frees every entry in front of old_head, which must be an earlier head (an
// entry still in the list, or nullptr), and makes old_head the head again.
inline void prefix_map_pop_until(prefix_map **map_head, prefix_map *old_head)
{
    prefix_map *map = *map_head;
    while (map != old_head) {
        prefix_map *next = map->next;
        free(const_cast<char *>(map->old_prefix));
        free(const_cast<char *>(map->new_prefix));
        free(map);
        map = next;
    }
    *map_head = old_head;
}

inline void prefix_map_clear(prefix_map **map_head)
{
    prefix_map_pop_until(map_head, nullptr);
}

namespace prefix_map_detail {

// The length of the part of an entry's source prefix that takes part in
// matching: its key.
inline size_t match_len(const prefix_map *map)
{
    return prefix_key({map->old_prefix, map->old_len}).size();
}

// Whether the name of name_len bytes begins with the first len bytes of
// prefix and goes on with "/" or ends there.  The boundary byte is looked at
// first, as it rules out most prefixes.
inline bool matches(const char *name, size_t name_len, const char *prefix,
                    size_t len)
{
    if (len > name_len || (len < name_len && name[len] != '/'))
        return false;
    return memcmp(name, prefix, len) == 0;
}

} // namespace prefix_map_detail

// The first entry from the head whose source prefix matches old_name, or
// nullptr.  A source prefix matches when the name begins with it and goes on
// with "/" or ends there; its trailing slashes take no part, so "/" or ""
// match every absolute name and the empty name.  Nothing is normalised: ".",
// ".." and "//" are compared as bytes.  On a match *suffix points at the rest
// of old_name, empty or beginning with "/".
inline prefix_map *prefix_map_find(prefix_map *map, const char *old_name,
                                   const char **suffix, size_t *suf_len)
{
    const size_t name_len = strlen(old_name);
    for (; map != nullptr; map = map->next) {
        const size_t len = prefix_map_detail::match_len(map);
        if (prefix_map_detail::matches(old_name, name_len, map->old_prefix,
                                       len)) {
            *suffix = old_name + len;
            *suf_len = name_len - len;
            return map;
        }
    }
    return nullptr;
}

// Writes new_prefix and the suffix with its NUL into new_name, which holds at
// least new_len + suf_len + 1 bytes.  The replacement prefix is used as stored:
// "/x/" and "/b" give "/x//b".
inline char *prefix_map_prepend(const prefix_map *map, char *new_name,
                                const char *suffix, size_t suf_len)
{
    memcpy(new_name, map->new_prefix, map->new_len);
    memcpy(new_name + map->new_len, suffix, suf_len + 1);
    return new_name;
}

// The rewritten name in new_len + suf_len + 1 bytes from alloc, or old_name
// itself when no entry matches.  The caller releases the result if and only if
// it differs from old_name.  When alloc yields nothing the result is nullptr.
template <typename Alloc>
char *prefix_map_remap_alloc(prefix_map *map_head, const char *old_name,
                             Alloc &&alloc)
{
    const char *suffix = nullptr;
    size_t suf_len = 0;
    prefix_map *map = prefix_map_find(map_head, old_name, &suffix, &suf_len);
    if (map == nullptr)
        return const_cast<char *>(old_name);
    auto *new_name = static_cast<char *>(alloc(map->new_len + suf_len + 1));
    if (new_name == nullptr)
        return nullptr;
    return prefix_map_prepend(map, new_name, suffix, suf_len);
}

} // namespace dirwarp

#endif
