// SPDX-License-Identifier: ISC
//
// libdirwarp against the plain walks of both tools: the input's first line
// is a value, every further line a name.  The library must refuse what the
// decoder refuses, and rewrite each name as prefix_map_find and the paths
// walk do, into buffers of exactly the result's size.

#include "dirwarp.hpp"
#include "map.hpp"

#include <dirwarp.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

using namespace dirwarp;
using namespace dirwarp::paths;

namespace {

// The strings rule by the plain walk of the list: the result and the
// number of the element, counting the list's entries from its tail.
std::string walk_strings(prefix_map *head, size_t elements,
                         const std::string &name, size_t &element)
{
    const char *suffix = nullptr;
    size_t suf_len = 0;
    const prefix_map *m =
        prefix_map_find(head, name.c_str(), &suffix, &suf_len);
    element = 0;
    if (m == nullptr)
        return name;
    element = elements;
    for (const prefix_map *e = head; e != m; e = e->next)
        --element;
    return std::string(m->new_prefix, m->new_len) +
           std::string(suffix, suf_len);
}

// The library's result in a heap buffer of exactly its size, so that the
// sanitizer sees any byte written past it.
std::string library(const dirwarp_map *map, int rule, std::string_view name,
                    size_t &element)
{
    size_t len = 0;
    char probe = 0;
    if (dirwarp_rewrite_copy(map, rule, name.data(), name.size(), &probe, 0,
                             &len, &element) != DIRWARP_ERANGE)
        abort();
    const std::unique_ptr<char[]> buf(new char[len + 1]);
    if (dirwarp_rewrite_copy(map, rule, name.data(), name.size(), buf.get(),
                             len + 1, &len, &element) != DIRWARP_OK)
        abort();
    return {buf.get(), len};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const size_t nl = input.find('\n');
    const std::string_view value = input.substr(0, nl);
    std::string_view names =
        nl == std::string_view::npos ? "" : input.substr(nl + 1);

    dirwarp_map *map = nullptr;
    dirwarp_error err{};
    const int code = dirwarp_map_decode(value.data(), value.size(), &map, &err);
    const bool has_nul = value.find('\0') != std::string_view::npos;
    const auto pm = decode(value);
    if ((code == DIRWARP_OK) != (static_cast<bool>(pm) && !has_nul))
        abort();
    if (code != DIRWARP_OK) {
        if (map != nullptr || err.element == 0 ||
            err.offset + err.length > value.size() || err.byte > err.length)
            abort();
        return 0;
    }

    prefix_map *head = nullptr;
    if (prefix_map_parse(&head, std::string(value).c_str()) == 0)
        abort();
    while (!names.empty()) {
        const size_t end = names.find('\n');
        const std::string name(names.substr(0, end));
        names.remove_prefix(end == std::string_view::npos ? names.size()
                                                          : end + 1);
        size_t element = 0;
        size_t walked = 0;
        // prefix_map_find reads a NUL-terminated name.
        if (name.find('\0') == std::string::npos &&
            (library(map, DIRWARP_RULE_STRINGS, name, element) !=
                 walk_strings(head, pm->size(), name, walked) ||
             element != walked))
            abort();
        if (library(map, DIRWARP_RULE_PATHS, name, element) !=
            map_prefix(name, *pm))
            abort();
    }
    prefix_map_clear(&head);
    dirwarp_map_free(map);
    return 0;
}
