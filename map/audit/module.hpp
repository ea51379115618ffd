// SPDX-License-Identifier: ISC
//
// module.hpp - what dirwarp-map and dirwarp-map-audit.so, the module
// that holds the verbs that look inside files, hand each other: a plain C
// interface, as each side has its own copy of the C++ library and of
// common/, and nothing but bytes and C types may cross.

#ifndef DIRWARP_TOOL_AUDIT_MODULE_HPP
#define DIRWARP_TOOL_AUDIT_MODULE_HPP

extern "C" {

// One verb's run: its name, the arguments after it, and what the program
// knew before it loaded the module.
struct dirwarp_map_module_call {
    const char *verb;
    int argc;
    char **argv;
    // Whether SIGPIPE had its default action as the program came.
    bool sigpipe_default;
};

// What the module holds: the version it was built as, which must be the
// program's, and the verbs' entry, which returns the exit status.
struct dirwarp_map_module {
    const char *version;
    int (*run)(const dirwarp_map_module_call *call);
};
}

namespace dirwarp::tool::audit {

// The module's file name, and the one symbol it gives, a
// dirwarp_map_module.
inline constexpr const char *module_file = "dirwarp-map-audit.so";
inline constexpr const char *module_symbol = "dirwarp_map_audit";

} // namespace dirwarp::tool::audit

#endif
