// SPDX-License-Identifier: ISC
//
// environ_map.cpp - the map of BUILD_PATH_PREFIX_MAP, or why it is refused.

#include "common/value/environ_map.hpp"

#include "common/messages.hpp"

#include <dirwarp/map_format.hpp>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace dirwarp::tool {

// Turns a decoding result into a map, or reports the refusal and returns nothing; the
// environment's value goes through the same check.
std::optional<dirwarp::map> checked_map(dirwarp::result<dirwarp::map> map,
                                        std::string_view value,
                                        const char *source)
{
    if (map)
        return std::move(*map);
    if (map.error().code == DIRWARP_ENOMEM) {
        // Set by hand because fatal() ends its line with what errno means.
        errno = ENOMEM;
        fatal("failed to allocate memory");
    }
    // The joined string is a temporary that outlives the call, so the view in text stays valid.
    say({.text = "invalid " + std::string(source) + ": " +
                 dirwarp::describe(map.error(), value)});
    return std::nullopt;
}

std::optional<dirwarp::map> environ_map()
{
    // Null is replaced below, as a string_view cannot be made from it.
    const char *value = dirwarp::environ_value();
    return checked_map(dirwarp::map::from_environ(),
                       value != nullptr ? value : "", dirwarp::map_variable);
}

} // namespace dirwarp::tool
