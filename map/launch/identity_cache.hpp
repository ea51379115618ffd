// SPDX-License-Identifier: ISC
//
// identity_cache.hpp - each compiler asked once: what it is, kept per user
// under the cache directory.

#ifndef DIRWARP_TOOL_LAUNCH_IDENTITY_CACHE_HPP
#define DIRWARP_TOOL_LAUNCH_IDENTITY_CACHE_HPP

#include "launch/identity.hpp"

#include <string>

namespace dirwarp::tool::launch {

// The identity of the compiler that execvp would run as found (a path
// holding "/"), from the cache while its entry is for the same program:
// the name found, the file it resolves to, and that file's modification
// time, size, inode and device.  Otherwise the compiler is asked and the
// answer kept, in $XDG_CACHE_HOME/dirwarp (else ~/.cache/dirwarp), a
// directory only its owner may write, one file an entry, each replaced
// whole by rename so that builds running at once never read half of one.
// Without a cache directory fit for it, the compiler is asked every time.
Identity cached_identity(const std::string &found);

} // namespace dirwarp::tool::launch

#endif
