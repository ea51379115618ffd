// SPDX-License-Identifier: ISC
//
// The string tool's parser: a refused value leaves the list exactly as it
// was; an accepted one adds one entry per non-empty element, rightmost at
// the head, in front of what was there.

#include "dirwarp.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace dirwarp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A value is a text: it ends at the first NUL byte.
    const std::string value(
        reinterpret_cast<const char *>(data),
        strnlen(reinterpret_cast<const char *>(data), size));

    prefix_map *head = nullptr;
    if (prefix_map_push(&head, "/kept", "/old") == 0)
        abort();
    prefix_map *const before = head;

    const int ok = prefix_map_parse(&head, value.c_str());
    size_t added = 0;
    for (const prefix_map *m = head; m != before; m = m->next) {
        if (m == nullptr)
            abort(); // the old entry is gone
        if (strlen(m->old_prefix) != m->old_len ||
            strlen(m->new_prefix) != m->new_len)
            abort();
        ++added;
    }
    if (before->next != nullptr || strcmp(before->new_prefix, "/kept") != 0 ||
        strcmp(before->old_prefix, "/old") != 0)
        abort();

    size_t elements = 0;
    for (size_t i = 0; i < value.size(); ++i)
        if (value[i] != ':' && (i == 0 || value[i - 1] == ':'))
            ++elements;
    if (ok == 0 ? added != 0 : added != elements)
        abort();

    prefix_map_clear(&head);
    return 0;
}
