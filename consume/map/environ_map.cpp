// SPDX-License-Identifier: ISC
//
// environ_map.cpp - the map of BUILD_PATH_PREFIX_MAP, or why it is refused.

#include "environ_map.hpp"

#include "fatal.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

// Lack of memory goes to fatal(), while a refused value gives nullopt, which the verbs turn into
// EXIT_FAILURE.
std::optional<dirwarp::map> environ_map()
{
    auto map = dirwarp::map::from_environ();
    if (map)
        return std::move(*map);
    if (map.error().code == DIRWARP_ENOMEM) {
        // The failure arrives as a code in the error object, so errno is set by hand.
        errno = ENOMEM;
        fatal("failed to allocate memory");
    }
    // describe() needs the text beside the error; getenv gives null when unset.
    const char *value = getenv("BUILD_PATH_PREFIX_MAP");
    fprintf(
        stderr, "invalid BUILD_PATH_PREFIX_MAP: %s\n",
        dirwarp::describe(map.error(), value != nullptr ? value : "").c_str());
    return std::nullopt;
}
