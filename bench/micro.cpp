// SPDX-License-Identifier: ISC
//
// Micro-benchmarks of the hot operations of both tools.  They measure; they
// assert nothing.

#include "dirwarp.hpp"
#include "index.hpp"
#include "map.hpp"
#include "path.hpp"

#include <dirwarp/prefix_map.hpp>
#include <dirwarp/small_map.hpp>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace dirwarp;
using namespace dirwarp::paths;

namespace {

// A map of n elements: up to three that names fall under, behind n - 3
// that match nothing.
std::string map_value(size_t n)
{
    // The third source prefix lies inside the first, so order matters: the rightmost element takes
    // precedence, and /home/ci/work/src/out/gen/config.h maps through /build/gen rather than
    // /build/src.
    const char *const real[] = {"/build/src=/home/ci/work/src",
                                "/build/deps=/home/ci/.cache/deps",
                                "/build/gen=/home/ci/work/src/out/gen"};
    std::string value;
    // Counting from 3 leaves room for the real elements: n = 5 gives x3 and x4, then all three,
    // while n = 1 skips this loop and gives /build/src alone.
    for (size_t i = 3; i < n; ++i)
        value += "/build/x" + std::to_string(i) + "=/home/ci/other/p" +
                 std::to_string(i) + ":";
    // The ":" left at the end makes an empty element, which for_each_element skips.
    for (size_t i = 0; i < n && i < 3; ++i)
        value += std::string(real[i]) + ":";
    return value;
}

// With three or more elements the first three names have a match. With one element the deps name
// has none, so the mix of hits and misses differs between sizes 1 and 3. The srcx name shares the
// bytes of /home/ci/work/src but goes on with "x" instead of a slash.
const std::vector<std::string> names = {
    "/home/ci/work/src/lib/core/parse.cc",
    "/home/ci/.cache/deps/net/io.h",
    "/home/ci/work/src/out/gen/config.h",
    "/usr/include/c++/12/bits/stl_vector.h",
    "/home/ci/work/srcx/main.c",
    "relative/path/to/a.o",
};

// The map sizes an index is measured at: it must cost the same at all.
void map_sizes(benchmark::internal::Benchmark *b)
{
    // Each Arg registers a separate run, which reads its size back as state.range(0).
    for (const int n : {1, 3, 10, 100, 1000, 10000})
        b->Arg(n);
}

// Owns a parsed list for the length of a benchmark; the rightmost element of the value is at head.
struct List {
    prefix_map *head = nullptr;
    explicit List(const std::string &value)
    {
        if (prefix_map_parse(&head, value.c_str()) == 0)
            abort();
    }
    // A copy would hold the same head, and both destructors would clear the same entries.
    List(const List &) = delete;
    List &operator=(const List &) = delete;
    ~List() { prefix_map_clear(&head); }
};

void BM_prefix_map_find(benchmark::State &state)
{
    // Built ahead of the loop over state, so parsing is not timed.
    const List list(map_value(static_cast<size_t>(state.range(0))));
    size_t i = 0;
    for (auto _ : state) {
        const char *suffix = nullptr;
        size_t suf_len = 0;
        benchmark::DoNotOptimize(prefix_map_find(
            list.head, names[i++ % names.size()].c_str(), &suffix, &suf_len));
    }
}
BENCHMARK(BM_prefix_map_find)->Arg(1)->Arg(3)->Arg(10)->Arg(100)->Arg(1000);

void BM_prefix_index_find(benchmark::State &state)
{
    const List list(map_value(static_cast<size_t>(state.range(0))));
    // Declared after list and so destroyed before it, while the entries its hits point to still
    // exist.
    stream::prefix_index<prefix_map> index;
    if (prefix_map_detail::index_list(index, list.head) == 0)
        abort();
    size_t i = 0;
    for (auto _ : state) {
        const std::string &name = names[i++ % names.size()];
        benchmark::DoNotOptimize(index.find(name.data(), name.size()));
    }
}
BENCHMARK(BM_prefix_index_find)->Apply(map_sizes);

void BM_small_map_find(benchmark::State &state)
{
    const List list(map_value(static_cast<size_t>(state.range(0))));
    using small_map = stream::small_map<prefix_map>;
    small_map small;
    // Walks from the head, so the elements go in by falling precedence.
    for (const prefix_map *m = list.head; m != nullptr; m = m->next)
        if (small.add(m->old_prefix, prefix_map_detail::match_len(m), m) == 0)
            abort();
    // The matcher reads ahead of a name's end, as into a line buffer.
    std::vector<std::string> padded;
    // Only the padded text carries the extra newlines; find is given the length of the bare name,
    // so they are not part of what is matched.
    for (const std::string &name : names)
        padded.push_back(name + std::string(small_map::reach, '\n'));
    size_t i = 0;
    for (auto _ : state) {
        // Taken once per pass, so that the text and the length belong to the same name.
        const size_t n = i++ % names.size();
        benchmark::DoNotOptimize(small.find(padded[n].data(), names[n].size()));
    }
}
BENCHMARK(BM_small_map_find)->Arg(1)->Arg(3)->Arg(8)->Arg(16)->Arg(63);

void BM_prefix_map_parse(benchmark::State &state)
{
    const std::string value = map_value(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // Every pass starts from an empty list and clears it again, so the time covers freeing the
        // entries too, and memory does not grow with the iterations.
        prefix_map *head = nullptr;
        benchmark::DoNotOptimize(prefix_map_parse(&head, value.c_str()));
        prefix_map_clear(&head);
    }
    // Counts the whole value, separators included: 99 bytes a pass for three elements.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(value.size()));
}
BENCHMARK(BM_prefix_map_parse)->Arg(3)->Arg(1000);

void BM_decode(benchmark::State &state)
{
    // Same values and sizes as BM_prefix_map_parse, so the two throughputs can be set side by
    // side.
    const std::string value = map_value(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(decode(value));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(value.size()));
}
BENCHMARK(BM_decode)->Arg(3)->Arg(1000);

void BM_path_starts_with(benchmark::State &state)
{
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            path_starts_with(names[i++ % names.size()], "/home/ci/work/src"));
}
BENCHMARK(BM_path_starts_with);

void BM_path_strip_prefix(benchmark::State &state)
{
    // The prefix has a doubled slash, a "." component and a trailing slash, so a plain byte
    // comparison would match none of the names.
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(path_strip_prefix(names[i++ % names.size()],
                                                   "//home/ci/./work/src/"));
}
BENCHMARK(BM_path_strip_prefix);

void BM_path_join(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(path_join("/build/src", "lib/core/parse.cc"));
}
BENCHMARK(BM_path_join);

void BM_map_prefix(benchmark::State &state)
{
    const auto pm = decode(map_value(static_cast<size_t>(state.range(0))));
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(map_prefix(names[i++ % names.size()], *pm));
}
BENCHMARK(BM_map_prefix)->Arg(1)->Arg(3)->Arg(10)->Arg(100)->Arg(1000);

void BM_map_prefix_indexed(benchmark::State &state)
{
    const auto pm = decode(map_value(static_cast<size_t>(state.range(0))));
    // Built once from the decoded map before timing starts, so only lookups through it are
    // measured, on the same names as BM_map_prefix.
    const PairIndex index(*pm);
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(map_prefix(names[i++ % names.size()], index));
}
BENCHMARK(BM_map_prefix_indexed)->Apply(map_sizes);

} // namespace
