// SPDX-License-Identifier: ISC
//
// rewrite-cpp - the names given, rewritten by both rules of a map through
// the C++ interface of libdirwarp:
//
//   rewrite-cpp [-m MAP] NAME...
//
// The map is MAP, or BUILD_PATH_PREFIX_MAP without -m.  Each name gives a
// line: the name as dirwarp-strings prints it, a tab, and the name as
// dirwarp-paths prints it.

#include <dirwarp/map.hpp>

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace {

// A rewritten name is three views into the map and the name.
void put(const dirwarp::rewritten &r)
{
    for (const std::string_view piece : {r.head, r.sep, r.tail})
        std::fwrite(piece.data(), 1, piece.size(), stdout);
}

// Says why value, the map from source, was refused.
void report(const char *source, std::string_view value, const dirwarp::error &e)
{
    if (e.element == 0)
        std::fprintf(stderr, "rewrite-cpp: %s: %s\n", source, e.reason());
    else
        std::fprintf(stderr, "rewrite-cpp: invalid %s: %s\n", source,
                     dirwarp::describe(e, value).c_str());
}

} // namespace

int main(int argc, char **argv)
{
    const std::span<char *> args(argv, static_cast<size_t>(argc));
    const bool given = args.size() > 2 && std::string_view(args[1]) == "-m";
    const std::span<char *> names = args.subspan(given ? 3 : 1);
    if (names.empty()) {
        std::fputs("usage: rewrite-cpp [-m MAP] NAME...\n", stderr);
        return 2;
    }

    // The variable is read once: its value is what a refusal speaks of.
    std::string value = given ? args[2] : "";
    const auto map = given ? dirwarp::map::decode(value)
                           : dirwarp::map::from_environ(&value);
    if (!map) {
        report(given ? "map" : "BUILD_PATH_PREFIX_MAP", value, map.error());
        return 1;
    }

    for (const char *name : names) {
        put(map->strings(name));
        std::putchar('\t');
        put(map->paths(name));
        std::putchar('\n');
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::perror("rewrite-cpp: standard output");
        return 1;
    }
    return 0;
}
