// SPDX-License-Identifier: ISC
//
// dirwarp.cpp - the map value parser of dirwarp-strings.
//
// The value's format is map_format.hpp's; a value with one bad element is
// refused whole.

#include "dirwarp.hpp"

#include <dirwarp/map_format.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace dirwarp {

// Decodes one side of an element in place.  Returns 0 for a raw ":" or "=",
// or a "%" that begins no escape; the side is then left as it was or partly
// decoded.  Decoding shrinks a side, so it is written over as it is read.
int prefix_map_parse_unquote(char *src)
{
    if (strpbrk(src, ":=") != nullptr)
        return 0;
    // Only what follows the first "%" changes; a side of a map written by
    // hand mostly has none.
    char *const escape = strchr(src, '%');
    if (escape == nullptr)
        return 1;
    char *dest = escape;
    if (unescape_side(escape, [&](char c) { *dest++ = c; }) !=
        std::string_view::npos)
        return 0;
    *dest = '\0';
    return 1;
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
// head and takes precedence.  All or nothing: on a bad element (errno
// EINVAL) or when storage runs out (ENOMEM) the list is rewound to what it
// was before the call.  Nothing is printed.
int prefix_map_add_value(prefix_map **map_head, const char *arg)
{
    prefix_map *old_head = *map_head;

    // The elements are cut and decoded in a scratch copy; arg stays intact.
    // The copy lives on the heap, as a value can be as long as a line.
    char *copy = xstrdup(arg);
    if (copy == nullptr) {
        errno = ENOMEM;
        return 0;
    }
    const bool ok = for_each_element(copy, [&](std::string_view element) {
        // The element is ended in place, on the ":" behind it.
        char *text = copy + (element.data() - copy);
        text[element.size()] = '\0';
        return prefix_map_parse1(map_head, text) != 0;
    });
    const int err = errno;
    free(copy);
    if (ok)
        return 1;
    prefix_map_pop_until(map_head, old_head);
    errno = err;
    return 0;
}

// The rules of stdin mode straight from arg, as prefix_map_add_value would
// put them in the list, head first, but in one block: the rules, then a
// copy of arg whose elements are cut and decoded in place, so that a large
// map costs no allocation an element.  Returns 0, printing nothing and
// keeping nothing, for a value prefix_map_add_value refuses or when no
// storage can be had.
int prefix_map_parse_rules(const char *arg, prefix_map_detail::stdin_rules *out)
{
    const size_t len = strlen(arg);
    size_t most = 1; // elements: one more than the ":"s
    for (const char *p = arg;
         (p = static_cast<const char *>(memchr(p, ':', len - (p - arg)))) !=
         nullptr;
         ++p)
        ++most;
    const size_t rules_size = most * sizeof(stream::rule);
    void *block = malloc(rules_size + len + 1);
    if (block == nullptr)
        return 0;
    auto *rules = static_cast<stream::rule *>(block);
    char *copy = static_cast<char *>(block) + rules_size;
    memcpy(copy, arg, len + 1);
    size_t count = 0;
    const bool ok =
        for_each_element({copy, len}, [&](std::string_view element) {
            char *text = copy + (element.data() - copy);
            text[element.size()] = '\0';
            char *eq = strchr(text, '=');
            if (eq == nullptr)
                return false;
            *eq = '\0';
            if (prefix_map_parse_unquote(text) == 0 ||
                prefix_map_parse_unquote(eq + 1) == 0)
                return false;
            rules[count++] = stream::rule{prefix_key(eq + 1), text};
            return true;
        });
    if (!ok) {
        free(block);
        return 0;
    }
    // The rightmost element is the head, as in the list.
    for (size_t i = 0; i < count / 2; ++i) {
        const stream::rule r = rules[i];
        rules[i] = rules[count - 1 - i];
        rules[count - 1 - i] = r;
    }
    *out = prefix_map_detail::stdin_rules{rules, count, block};
    return 1;
}

} // namespace dirwarp
