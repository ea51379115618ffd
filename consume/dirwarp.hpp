// SPDX-License-Identifier: ISC
//
// dirwarp.hpp - the map value parser of dirwarp-strings.

#ifndef DIRWARP_DIRWARP_HPP
#define DIRWARP_DIRWARP_HPP

#include <dirwarp/prefix_map.hpp>
#include <dirwarp/prefix_map_list.hpp>

#include <cerrno>
#include <cstdio>

namespace dirwarp {

int prefix_map_parse_unquote(char *src);
int prefix_map_parse1(prefix_map **map_head, char *arg);
int prefix_map_add_value(prefix_map **map_head, const char *arg);
int prefix_map_parse_rules(const char *arg,
                           prefix_map_detail::stdin_rules *out);

// prefix_map_add_value as the tool's driver wants it: a refused value is
// reported on standard error, with the head the list is rewound to.  Inline,
// so that the library, which never writes to standard error, holds no
// copy of it.
inline int prefix_map_parse(prefix_map **map_head, const char *arg)
{
    prefix_map *const old_head = *map_head;
    if (prefix_map_add_value(map_head, arg) != 0)
        return 1;
    if (errno != ENOMEM) {
        const int err = errno;
        fprintf(stderr,
                "invalid value for prefix-map: '%s'; rewinding to: %p\n", arg,
                static_cast<void *>(old_head));
        errno = err;
    }
    return 0;
}

} // namespace dirwarp

#endif
