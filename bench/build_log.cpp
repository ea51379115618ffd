// SPDX-License-Identifier: ISC
//
// build_log - a deterministic build log and the map of its build paths,
// for the benchmarks of dirwarp-map scan.
//
//   build_log log BYTES      about BYTES of compiler and make output
//   build_log map ELEMENTS   a map value of ELEMENTS elements, without
//                            newline: the three build paths of the log
//                            last, the others paths the log never holds
//   build_log keys ELEMENTS  the source prefixes of that map, one a line
//
// About a third of the lines hold one of the three build paths, some more
// than once; the rest hold system paths and text.  The same arguments
// always give the same bytes.

#include "random.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char *const build_paths[] = {"/home/ci/work/src", "/home/ci/.cache/deps",
                                   "/home/ci/work/src/out/gen"};

std::vector<std::string> sources(size_t elements)
{
    std::vector<std::string> s;
    for (size_t i = 3; i < elements; ++i)
        s.push_back("/home/ci/other/p" + std::to_string(i) + "/tree");
    for (size_t i = 0; i < elements && i < 3; ++i)
        s.emplace_back(build_paths[i]);
    return s;
}

std::string line(Random &r)
{
    const std::string file = "lib" + std::to_string(r.below(50)) + "/file" +
                             std::to_string(r.below(1000)) + ".c";
    const std::string n = std::to_string(r.below(900) + 1);
    switch (r.below(6)) {
    case 0:
        return "cc -I/home/ci/work/src/include -I/usr/include/glib-2.0 -O2 "
               "-c /home/ci/work/src/" +
               file + " -o CMakeFiles/core.dir/" + file + ".o\n";
    case 1:
        return "/home/ci/.cache/deps/zlib-1.3/" + file + ":" + n +
               ":12: warning: unused variable 'x' [-Wunused-variable]\n";
    case 2:
        return "[ " + std::to_string(r.below(100)) +
               "%] Building C object src/CMakeFiles/core.dir/" + file + ".o\n";
    case 3:
        return "In file included from /usr/include/stdio.h:" + n +
               ",\n                 from /usr/include/x86_64-linux-gnu/"
               "bits/types.h:27:\n";
    case 4:
        return "make[2]: Leaving directory '/build/tmp/obj-" + n + "'\n";
    default:
        return "  CCLD     lib" + n +
               ".la  (linking with -lm -lpthread and the usual flags)\n";
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        fputs("usage: build_log log BYTES | map ELEMENTS | keys ELEMENTS\n",
              stderr);
        return 2;
    }
    const size_t n = strtoull(argv[2], nullptr, 10);
    if (strcmp(argv[1], "log") == 0) {
        Random r(0x9E3779B97F4A7C15ULL);
        std::string block;
        for (size_t done = 0; done < n;) {
            block += line(r);
            if (block.size() >= (1U << 20) || done + block.size() >= n) {
                fwrite(block.data(), 1, block.size(), stdout);
                done += block.size();
                block.clear();
            }
        }
        return 0;
    }
    const bool map = strcmp(argv[1], "map") == 0;
    std::string out;
    size_t i = 0;
    for (const std::string &s : sources(n)) {
        ++i;
        if (map)
            out += (i > 1 ? ":/r" : "/r") + std::to_string(i) + "=" + s;
        else
            out += s + "\n";
    }
    fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
