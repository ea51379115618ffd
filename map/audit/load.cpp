// SPDX-License-Identifier: ISC
//
// load.cpp - dirwarp-map-audit.so found and loaded when one of its verbs
// runs, so that no other verb loads libarchive, libelf, libdw and the
// compression libraries (and the score of libraries they bring) at its
// start.  The module is looked for where an install puts it, relative to
// the running program, so that a tree installed under any prefix or
// unpacked anywhere finds its own; then beside the program, where the build
// tree has it; then where the configured install puts it.

#include "audit/module.hpp"
#include "audit/verbs.hpp"
#include "common/exit_status.hpp"
#include "common/messages.hpp"
#include "common/text/file_name.hpp"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dirwarp::tool::audit {

namespace {

// The directory above path ("/" above "/x").
std::string parent(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/"
                                                    : path.substr(0, slash);
}

// dir with relative appended, each leading ".." taking off one component
// of dir, so that a message shows the place plainly.
std::string below(std::string dir, std::string_view relative)
{
    while (relative == ".." || relative.starts_with("../")) {
        dir = parent(dir);
        relative.remove_prefix(relative.size() < 3 ? relative.size() : 3);
    }
    if (relative.empty())
        return dir;
    return (dir == "/" ? "" : dir) + "/" + std::string(relative);
}

// The directory of the running program, or nothing when /proc cannot say.
std::optional<std::string> program_dir()
{
    std::string path(256, '\0');
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0)
            return std::nullopt;
        if (static_cast<size_t>(n) < path.size()) {
            path.resize(static_cast<size_t>(n));
            break;
        }
        if (path.size() >= 65536)
            return std::nullopt;
        path.resize(path.size() * 2);
    }
    if (path.find('/') == std::string::npos)
        return std::nullopt;
    return parent(path);
}

// The directories the module is looked for in, in order.
std::vector<std::string> module_dirs()
{
    std::vector<std::string> dirs;
    if (const std::optional<std::string> dir = program_dir()) {
        if (*DIRWARP_MODULE_FROM_BINDIR != '\0')
            dirs.push_back(below(*dir, DIRWARP_MODULE_FROM_BINDIR));
        dirs.push_back(*dir);
    }
    dirs.emplace_back(DIRWARP_MODULE_DIR);
    return dirs;
}

bool exists(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// What dlerror() says, less the file name it begins with.
std::string load_error(const std::string &path)
{
    const char *text = dlerror();
    std::string_view reason = text != nullptr ? text : "unknown error";
    if (reason.starts_with(path) &&
        reason.substr(path.size()).starts_with(": "))
        reason.remove_prefix(path.size() + 2);
    return std::string(reason);
}

// A failure to load the module, said; the status is the verb's for a run
// that could not go on.
int cannot_load(std::string_view verb, const std::string &what,
                const std::string &reason)
{
    say({.named = true,
         .about = verb,
         .text = "cannot load " + what + ": " + reason});
    return stopped_status();
}

// The module's entry from the file at path, or nothing with the reason in
// *reason.
const dirwarp_map_module *open_module(const std::string &path,
                                      std::string *reason)
{
    // Never closed: the verb runs to the end of the process in it.
    void *handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) {
        *reason = load_error(path);
        return nullptr;
    }
    const auto *entry =
        static_cast<const dirwarp_map_module *>(dlsym(handle, module_symbol));
    if (entry == nullptr) {
        *reason = load_error(path);
        return nullptr;
    }
    if (std::strcmp(entry->version, DIRWARP_MAP_VERSION) != 0) {
        *reason = "it is of version " + shown_name(entry->version) +
                  ", dirwarp-map of " DIRWARP_MAP_VERSION;
        return nullptr;
    }
    return entry;
}

// Runs verb in the module, or says why it cannot.
int run_in_module(std::string_view verb, int argc, char **argv, Output &out)
{
    const std::vector<std::string> dirs = module_dirs();
    for (const std::string &dir : dirs) {
        const std::string path = below(dir, module_file);
        if (!exists(path))
            continue;
        std::string reason;
        const dirwarp_map_module *entry = open_module(path, &reason);
        if (entry == nullptr)
            return cannot_load(verb, shown_name(path), reason);
        // Nothing is held yet; the module writes through its own output.
        out.flush();
        const std::string name(verb);
        const dirwarp_map_module_call call{name.c_str(), argc, argv,
                                           sigpipe_came_default()};
        return entry->run(&call);
    }
    // Not there at all: dlopen says so for the first place, the others
    // named beside it.
    const std::string first = below(dirs.front(), module_file);
    (void)dlopen(first.c_str(), RTLD_LAZY | RTLD_LOCAL);
    std::string places;
    for (size_t i = 0; i < dirs.size(); ++i)
        places += (i == 0                 ? ""
                   : i + 1 == dirs.size() ? " or "
                                          : ", ") +
                  shown_name(dirs[i]);
    return cannot_load(verb, std::string(module_file) + " in " + places,
                       load_error(first));
}

} // namespace

int scan_verb(int argc, char **argv, Output &out)
{
    return run_in_module("scan", argc, argv, out);
}

int exec_verb(int argc, char **argv, Output &out)
{
    return run_in_module("exec", argc, argv, out);
}

} // namespace dirwarp::tool::audit
