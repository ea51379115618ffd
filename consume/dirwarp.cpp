// SPDX-License-Identifier: ISC
//
// dirwarp.cpp - the map value parser of dirwarp-strings.
//
// The map value is a list of elements separated by ":", each a replacement
// prefix, "=", and a source prefix; "%.", "%+" and "%#" stand for ":", "="
// and "%" inside a prefix.  Empty elements are ignored.  A value with one bad
// element is refused whole.

#include "dirwarp.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dirwarp {

// Decodes one side of an element in place.  Returns 0 for a raw ":" or "=",
// or a "%" that is not followed by ".", "+" or "#"; the side is then left
// partly decoded.
int prefix_map_parse_unquote(char *src)
{
    char *dest = src;
    for (;; ++src, ++dest) {
        *dest = *src;
        switch (*src) {
        case '\0':
            return 1;
        case ':':
        case '=':
            return 0;
        case '%':
            switch (src[1]) {
            case '.':
                *dest = ':';
                break;
            case '+':
                *dest = '=';
                break;
            case '#':
                break;
            default:
                return 0;
            }
            ++src;
            break;
        default:
            break;
        }
    }
}

// Adds one element, "replacement=source".  The element is cut at its first
// "=", so a second raw "=" lands in the source side, which refuses it.
// On failure errno tells why: ENOMEM when the entry could not be stored,
// EINVAL when the element is refused.
int prefix_map_parse1(prefix_map **map_head, char *arg)
{
    char *eq = strchr(arg, '=');
    if (eq != nullptr) {
        *eq = '\0';
        char *new_prefix = arg;
        char *old_prefix = eq + 1;
        if (prefix_map_parse_unquote(new_prefix) != 0 &&
            prefix_map_parse_unquote(old_prefix) != 0) {
            if (prefix_map_push(map_head, new_prefix, old_prefix) != 0)
                return 1;
            errno = ENOMEM;
            return 0;
        }
    }
    errno = EINVAL;
    return 0;
}

// Adds every element of arg, left to right, so the rightmost ends at the
// head and takes precedence.  All or nothing: on a bad element the list is
// rewound to what it was before the call and the value is reported.  When
// storage runs out nothing is reported, errno is ENOMEM, and the list is
// rewound all the same.
int prefix_map_parse(prefix_map **map_head, const char *arg)
{
    prefix_map *old_head = *map_head;

    // The elements are cut and decoded in a scratch copy; arg stays intact.
    // The copy lives on the heap, as a value can be as long as a line.
    char *copy = xstrdup(arg);
    if (copy == nullptr) {
        errno = ENOMEM;
        return 0;
    }

    int ok = 1;
    char *rest = copy;
    for (;;) {
        rest += strspn(rest, ":"); // empty elements count for nothing
        if (*rest == '\0')
            break;
        char *element = rest;
        rest += strcspn(rest, ":");
        if (*rest != '\0')
            *rest++ = '\0';
        if (prefix_map_parse1(map_head, element) == 0) {
            ok = 0;
            break;
        }
    }
    const int err = errno;
    free(copy);
    if (ok != 0)
        return 1;

    if (err != ENOMEM)
        fprintf(stderr,
                "invalid value for prefix-map: '%s'; rewinding to: %p\n", arg,
                static_cast<void *>(old_head));
    prefix_map_pop_until(map_head, old_head);
    errno = err;
    return 0;
}

} // namespace dirwarp
