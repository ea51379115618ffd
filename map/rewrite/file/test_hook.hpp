// SPDX-License-Identifier: ISC
//
// test_hook.hpp - the points at which a test holds a rewrite to change the
// world under it.  Only a build with DIRWARP_TEST_HOOKS has them.

#ifndef DIRWARP_TOOL_REWRITE_FILE_TEST_HOOK_HPP
#define DIRWARP_TOOL_REWRITE_FILE_TEST_HOOK_HPP

namespace dirwarp::tool::rewrite {

#ifdef DIRWARP_TEST_HOOKS

// Runs the shell command in DIRWARP_TEST_HOOK, if set, with point as $1,
// and waits for it.
void test_hook(const char *point);
// Whether DIRWARP_TEST_NAMED_TEMP asks for a named temporary file, as on a
// file system without unnamed ones.
bool test_named_temp();

#else

inline void test_hook(const char * /*point*/)
{
}
inline bool test_named_temp()
{
    return false;
}

#endif

} // namespace dirwarp::tool::rewrite

#endif
