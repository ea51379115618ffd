// SPDX-License-Identifier: ISC
//
// module.cpp - the entry of dirwarp-map-audit.so: scan, and exec for its
// --scan, with the libraries that open archives, compressed streams, ELF
// and DWARF, which only these verbs need and which every other verb would
// otherwise load at its start.

#include "audit/module.hpp"
#include "common/exit_status.hpp"
#include "common/messages.hpp"
#include "common/output.hpp"
#include "exec/verbs.hpp"
#include "scan/verbs.hpp"

#include <string>
#include <string_view>

namespace dirwarp::tool::audit {

namespace {

// An exception that no verb catches ends the run here, in the module.
int run(const dirwarp_map_module_call *call) noexcept
{
    start_up_in_module(call->sigpipe_default);
    const std::string_view verb = call->verb;
    int (*const run_verb)(int, char **, Output &) =
        verb == "scan"   ? scan::scan_verb
        : verb == "exec" ? exec::exec_verb
                         : nullptr;
    if (run_verb == nullptr)
        return usage_error("no verb " + std::string(verb) + " in " +
                           module_file);
    enter_verb(verb);
    Output out;
    const int status = run_verb(call->argc, call->argv, out);
    out.flush();
    return status;
}

} // namespace

} // namespace dirwarp::tool::audit

// The one name the module gives; the version script hides the rest.
extern "C" {
extern const dirwarp_map_module dirwarp_map_audit;
const dirwarp_map_module dirwarp_map_audit = {DIRWARP_MAP_VERSION,
                                              dirwarp::tool::audit::run};
}
