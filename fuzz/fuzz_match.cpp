// SPDX-License-Identifier: ISC
//
// The string tool's matching: a map whose every replacement is its source
// without trailing slashes leaves every name as it is, and the driver's index
// and, for the first keys, its small-map matcher pick the entry
// prefix_map_find picks.  The input is lines: source prefixes up to an empty
// line, then names.

#include <dirwarp/prefix_map.hpp>
#include <dirwarp/small_map.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

using namespace dirwarp;

// prefix_map_find over the first count entries of the list alone.
static const prefix_map *small_first(prefix_map *head, size_t count,
                                     const char *name, const char **suffix,
                                     size_t *suf_len)
{
    prefix_map *m = head;
    for (size_t i = 1; m != nullptr && i < count; ++i)
        m = m->next;
    if (m == nullptr)
        return prefix_map_find(head, name, suffix, suf_len);
    prefix_map *rest = m->next;
    m->next = nullptr;
    const prefix_map *found = prefix_map_find(head, name, suffix, suf_len);
    m->next = rest;
    return found;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view input(reinterpret_cast<const char *>(data), size);
    auto next_line = [&] {
        const size_t nl = input.find('\n');
        const std::string_view line = input.substr(0, nl);
        input.remove_prefix(nl == std::string_view::npos ? input.size()
                                                         : nl + 1);
        // Texts end at a NUL byte.
        return std::string(line.substr(0, line.find('\0')));
    };

    prefix_map *head = nullptr;
    for (int i = 0; i < 256 && !input.empty(); ++i) {
        const std::string src = next_line();
        if (src.empty())
            break;
        const std::string dst(dirwarp::prefix_key(src));
        if (prefix_map_push(&head, dst.c_str(), src.c_str()) == 0)
            abort();
    }
    stream::prefix_index<prefix_map> index;
    if (prefix_map_detail::index_list(index, head) == 0)
        abort();
    // The small map holds the first keys of the list; a name matched
    // against it must agree with the walk of those entries alone.
    using small_map = stream::small_map<prefix_map>;
    small_map small;
    size_t small_count = 0;
    for (const prefix_map *m = head;
         m != nullptr && small_count < small_map::max_keys;
         m = m->next, ++small_count)
        if (small.add(m->old_prefix, prefix_map_detail::match_len(m), m) == 0)
            abort();

    while (!input.empty()) {
        const std::string name = next_line();
        char *mapped = prefix_map_remap_alloc(head, name.c_str(), malloc);
        if (mapped == nullptr || strcmp(mapped, name.c_str()) != 0)
            abort();
        if (mapped != name.c_str())
            free(mapped);

        const char *suffix = nullptr;
        size_t suf_len = 0;
        const prefix_map *found =
            prefix_map_find(head, name.c_str(), &suffix, &suf_len);
        // An exact-size copy, so that a read past the name's end is caught.
        const std::vector<char> exact(name.begin(), name.end());
        const auto hit = index.find(exact.data(), exact.size());
        if (hit.entry != found ||
            (found != nullptr && hit.len != name.size() - suf_len))
            abort();

        // Only the reach behind the name may be read.
        std::vector<char> padded(name.begin(), name.end());
        padded.resize(name.size() + small_map::reach, '/');
        const auto small_hit = small.find(padded.data(), name.size());
        const prefix_map *small_found =
            small_first(head, small_count, name.c_str(), &suffix, &suf_len);
        if (small_hit.entry != small_found ||
            (small_found != nullptr && small_hit.len != name.size() - suf_len))
            abort();
    }
    prefix_map_clear(&head);
    return 0;
}
