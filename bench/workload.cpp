// SPDX-License-Identifier: ISC
//
// workload - deterministic build-like input for the benchmarks.
//
//   workload stdin NAMES [ELEMENTS]  a map line, then NAMES names, one a line
//   workload map ELEMENTS            the map value alone, without newline
//   workload sed ELEMENTS            a sed -E script doing what the map does
//   workload names NAMES             the names alone
//
// And maps of many dependency trees, one element each (as a large build has
// them), with names of which about 70% fall under one of the trees:
//
//   workload deps-stdin NAMES ELEMENTS [LONG]  map line and names
//   workload deps-map ELEMENTS [LONG]          the map value alone
//   workload deps-names NAMES ELEMENTS         the names alone
//
// LONG adds, with the highest priority, an element whose source prefix of
// LONG bytes no name falls under, though names share its first bytes.
//
// And nested source prefixes, /a, /a/a, /a/a/a and on, the deepest last,
// with names DEPTH levels deep under them:
//
//   workload nested-stdin NAMES ELEMENTS DEPTH  map line and names
//
// The names are 20 to 60 bytes long; about two thirds fall under a source
// prefix of the map, the rest are near misses and unrelated paths.  The same
// arguments always give the same bytes.

#include "random.hpp"

#include <dirwarp/map_format.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Element {
    std::string dst;
    std::string src;
};

// The map: three real-looking elements, the last nested inside the first so
// that priority matters; larger maps add elements no name falls under.
std::vector<Element> map_of(size_t elements)
{
    std::vector<Element> map;
    for (size_t i = 3; i < elements; ++i)
        map.push_back({"/build/x" + std::to_string(i),
                       "/home/ci/other/p" + std::to_string(i)});
    const Element real[] = {{"/build/src", "/home/ci/work/src"},
                            {"/build/deps", "/home/ci/.cache/deps"},
                            {"/build/gen", "/home/ci/work/src/out/gen"}};
    for (size_t i = 0; i < elements && i < 3; ++i)
        map.push_back(real[i]);
    return map;
}

const char *const dirs[] = {"lib",  "core",        "util",    "net",   "io",
                            "base", "third_party", "include", "tests", "x86"};
const char *const files[] = {"main.c", "parse.cc", "io.h",      "vector.hpp",
                             "a.o",    "config.h", "lexer.cpp", "mod.rs"};
const char *const others[] = {"/usr/include/c++/12/bits/",
                              "/usr/lib/gcc/",
                              "/home/ci/work/srcx/",
                              "/home/ci/.cache/d/",
                              "/tmp/cc",
                              "/opt/toolchain/",
                              "relative/"};

std::string name(Random &rng)
{
    std::string n;
    switch (rng.below(6)) {
    case 0:
    case 1:
        n = "/home/ci/work/src/";
        break;
    case 2:
        n = "/home/ci/.cache/deps/";
        break;
    case 3:
        n = "/home/ci/work/src/out/gen/";
        break;
    default:
        n = others[rng.below(sizeof others / sizeof *others)];
        break;
    }
    const size_t target = 20 + rng.below(41);
    while (n.size() + 12 < target) {
        n += dirs[rng.below(sizeof dirs / sizeof *dirs)];
        n += '/';
    }
    n += files[rng.below(sizeof files / sizeof *files)];
    if (n.size() > 60)
        n.resize(60);
    while (n.size() < 20)
        n += 'x';
    return n;
}

std::string encode(const std::string &side)
{
    std::string out;
    dirwarp::escape_side(side, [&](std::string_view piece) { out += piece; });
    return out;
}

std::string map_value(size_t elements)
{
    std::string value;
    for (const Element &e : map_of(elements)) {
        if (!value.empty())
            value += ':';
        value += encode(e.dst) + "=" + encode(e.src);
    }
    return value;
}

// The prefixes hold only letters, digits, "/", "." and "_".
std::string regex_escape(const std::string &s)
{
    std::string out;
    for (char c : s) {
        if (c == '.')
            out += '\\';
        out += c;
    }
    return out;
}

// The rightmost element first; "t" ends the script after one substitution.
std::string sed_script(size_t elements)
{
    const std::vector<Element> map = map_of(elements);
    std::string script;
    for (auto e = map.rbegin(); e != map.rend(); ++e) {
        const std::string src(dirwarp::prefix_key(e->src));
        script += "s@^" + regex_escape(src) + "(/|$)@" + e->dst + "\\1@\nt\n";
    }
    return script;
}

void put(const std::string &s)
{
    fwrite(s.data(), 1, s.size(), stdout);
}

// Writes count lines made by line(rng), in large blocks.
template <typename Line> void put_lines(size_t count, Line &&line)
{
    Random rng(0x2545F4914F6CDD1DULL);
    std::string block;
    for (size_t i = 0; i < count; ++i) {
        block += line(rng);
        block += '\n';
        if (block.size() > (1 << 16)) {
            put(block);
            block.clear();
        }
    }
    put(block);
}

void names(size_t count)
{
    put_lines(count, name);
}

const char *const deps_root = "/home/user/.cache/deps/";

std::string deps_map(size_t elements, size_t long_bytes)
{
    std::string value;
    for (size_t i = 0; i < elements; ++i) {
        const std::string dep = "dep" + std::to_string(i) + "-1.0";
        if (i > 0)
            value += ':';
        value += "/build/";
        value += dep;
        value += '=';
        value += deps_root;
        value += dep;
    }
    if (long_bytes > 0)
        value += ":/build/long=" + std::string(deps_root) +
                 std::string(long_bytes, 'l');
    return value;
}

void deps_names(size_t count, size_t elements)
{
    put_lines(count, [elements](Random &rng) {
        if (rng.below(10) >= 7)
            return name(rng);
        // One draw after the other: the bytes must not depend on the
        // compiler's order of evaluation.
        std::string n = deps_root;
        n += "dep" +
             std::to_string(rng.below(static_cast<uint32_t>(elements))) +
             "-1.0/";
        n += dirs[rng.below(sizeof dirs / sizeof *dirs)];
        n += '/';
        n += files[rng.below(sizeof files / sizeof *files)];
        return n;
    });
}

// /a repeated depth times.
std::string nested(size_t depth)
{
    std::string path;
    for (size_t i = 0; i < depth; ++i)
        path += "/a";
    return path;
}

void nested_stdin(size_t count, size_t elements, size_t depth)
{
    std::string value;
    for (size_t i = 1; i <= elements; ++i) {
        if (i > 1)
            value += ':';
        value += "/n" + std::to_string(i) + "=" + nested(i);
    }
    put(value + "\n");
    const std::string dir = nested(depth);
    put_lines(count, [&dir](Random &rng) {
        return dir + "/" + files[rng.below(sizeof files / sizeof *files)];
    });
}

size_t number(const char *s)
{
    char *end = nullptr;
    const unsigned long long n = strtoull(s, &end, 10);
    if (*s == '\0' || *end != '\0') {
        fprintf(stderr, "workload: not a number: %s\n", s);
        exit(2);
    }
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "stdin" && (argc == 3 || argc == 4)) {
        put(map_value(argc == 4 ? number(argv[3]) : 3) + "\n");
        names(number(argv[2]));
    } else if (mode == "map" && argc == 3) {
        put(map_value(number(argv[2])));
    } else if (mode == "sed" && argc == 3) {
        put(sed_script(number(argv[2])));
    } else if (mode == "names" && argc == 3) {
        names(number(argv[2]));
    } else if (mode == "deps-stdin" && (argc == 4 || argc == 5)) {
        const size_t elements = number(argv[3]);
        put(deps_map(elements, argc == 5 ? number(argv[4]) : 0) + "\n");
        deps_names(number(argv[2]), elements);
    } else if (mode == "deps-map" && (argc == 3 || argc == 4)) {
        put(deps_map(number(argv[2]), argc == 4 ? number(argv[3]) : 0));
    } else if (mode == "deps-names" && argc == 4) {
        deps_names(number(argv[2]), number(argv[3]));
    } else if (mode == "nested-stdin" && argc == 5) {
        nested_stdin(number(argv[2]), number(argv[3]), number(argv[4]));
    } else {
        fputs("usage: workload stdin NAMES [ELEMENTS] | map ELEMENTS | sed "
              "ELEMENTS | names NAMES | deps-stdin NAMES ELEMENTS [LONG] | "
              "deps-map ELEMENTS [LONG] | deps-names NAMES ELEMENTS | "
              "nested-stdin NAMES ELEMENTS DEPTH\n",
              stderr);
        return 2;
    }
    return ferror(stdout) != 0 || fflush(stdout) != 0 ? 1 : 0;
}
