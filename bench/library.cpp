// SPDX-License-Identifier: ISC
//
// The per-name cost of libdirwarp's C interface beside the tool's own
// in-process matching (the index dirwarp-strings rewrites its stream with),
// by map size.  They measure; they assert nothing.

#include "dirwarp.hpp"
#include "random.hpp"

#include <dirwarp.h>
#include <dirwarp/map.hpp>
#include <dirwarp/prefix_map.hpp>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace dirwarp;

namespace {

// elements dependency trees, /build/depK=/home/u/.cache/deps/depK-1.0; the
// names fall under one of the first three, or under none.
std::string deps_value(size_t elements)
{
    std::string value;
    for (size_t k = 0; k < elements; ++k)
        value += (k > 0 ? ":/build/dep" : "/build/dep") + std::to_string(k) +
                 "=/home/u/.cache/deps/dep" + std::to_string(k) + "-1.0";
    return value;
}

// Many names, so that the processor cannot learn which matches: the cost
// of a stream of them.
const std::vector<std::string> &names()
{
    static const std::vector<std::string> all = [] {
        Random rng(7);
        const char *const under[] = {
            "/home/u/.cache/deps/dep0-1.0", "/home/u/.cache/deps/dep1-1.0",
            "/home/u/.cache/deps/dep2-1.0", "/home/u/.cache/deps/dep2-1.00",
            "/usr/include"};
        const char *const files[] = {"/src/a.c", "/include/x/y.h", "",
                                     "/lib/libz.a", "/b"};
        std::vector<std::string> v;
        for (int i = 0; i < 4096; ++i)
            v.push_back(std::string(under[rng.below(5)]) + files[rng.below(5)]);
        return v;
    }();
    return all;
}

void map_sizes(benchmark::internal::Benchmark *b)
{
    for (const int n : {3, 1000, 10000})
        b->Arg(n);
}

// The tool's own per-name work: its index, then the result put together.
void BM_tool_in_process(benchmark::State &state)
{
    prefix_map *head = nullptr;
    if (prefix_map_parse(
            &head, deps_value(static_cast<size_t>(state.range(0))).c_str()) ==
        0)
        abort();
    stream::prefix_index<prefix_map> index;
    if (prefix_map_detail::index_list(index, head) == 0)
        abort();
    char out[256];
    size_t i = 0;
    for (auto _ : state) {
        const std::string &name = names()[i++ & 4095];
        const auto hit = index.find(name.data(), name.size());
        const char *h = hit.entry != nullptr ? hit.entry->new_prefix : "";
        const size_t h_len = hit.entry != nullptr ? hit.entry->new_len : 0;
        memcpy(out, h, h_len);
        memcpy(out + h_len, name.data() + hit.len, name.size() - hit.len);
        benchmark::DoNotOptimize(out);
    }
    prefix_map_clear(&head);
}
BENCHMARK(BM_tool_in_process)->Apply(map_sizes);

dirwarp_map *decoded(size_t elements)
{
    const std::string value = deps_value(elements);
    dirwarp_map *map = nullptr;
    if (dirwarp_map_decode(value.data(), value.size(), &map, nullptr) !=
        DIRWARP_OK)
        abort();
    return map;
}

// dirwarp_rewrite_copy() by rule into a caller's buffer.
void BM_c_rewrite_copy(benchmark::State &state, int rule)
{
    dirwarp_map *map = decoded(static_cast<size_t>(state.range(0)));
    char out[256];
    size_t len = 0;
    size_t i = 0;
    for (auto _ : state) {
        const std::string &name = names()[i++ & 4095];
        benchmark::DoNotOptimize(
            dirwarp_rewrite_copy(map, rule, name.data(), name.size(), out,
                                 sizeof out, &len, nullptr));
    }
    dirwarp_map_free(map);
}
BENCHMARK_CAPTURE(BM_c_rewrite_copy, strings, DIRWARP_RULE_STRINGS)
    ->Apply(map_sizes);
BENCHMARK_CAPTURE(BM_c_rewrite_copy, paths, DIRWARP_RULE_PATHS)
    ->Apply(map_sizes);

void BM_cpp_strings_views(benchmark::State &state)
{
    const auto map =
        dirwarp::map::decode(deps_value(static_cast<size_t>(state.range(0))));
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(map->strings(names()[i++ & 4095]));
}
BENCHMARK(BM_cpp_strings_views)->Apply(map_sizes);

} // namespace
