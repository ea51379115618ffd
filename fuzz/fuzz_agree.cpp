// SPDX-License-Identifier: ISC
//
// The two tools read the same format with separate code: they must accept
// exactly the same values and decode them to the same pairs.  Only this
// target compiles both; the programs share nothing.

#include "dirwarp.hpp"
#include "map.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace dirwarp;
using namespace dirwarp::paths;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An environment variable holds no NUL byte.
    const std::string value(
        reinterpret_cast<const char *>(data),
        strnlen(reinterpret_cast<const char *>(data), size));

    prefix_map *head = nullptr;
    const int parsed = prefix_map_parse(&head, value.c_str());
    const auto pm = decode(value);
    if ((parsed == 1) != static_cast<bool>(pm))
        abort();
    if (pm) {
        // The list holds the rightmost element first.
        const prefix_map *m = head;
        for (size_t i = pm->size(); i-- > 0; m = m->next) {
            if (m == nullptr || (*pm)[i].dst != m->new_prefix ||
                (*pm)[i].src != m->old_prefix)
                abort();
        }
        if (m != nullptr)
            abort();
    }
    prefix_map_clear(&head);
    return 0;
}
