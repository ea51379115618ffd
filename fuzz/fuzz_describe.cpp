// SPDX-License-Identifier: ISC
//
// dirwarp_describe_error with any record on any value: it describes or it
// refuses (DIRWARP_EINVAL), never reading past the value or throwing; and
// the record that dirwarp_map_decode gives for a value it refuses is
// always described, by the text that names that element.
//
// The input is a record, then the value: the code (1 byte, signed), a
// byte of flags, then four 8-byte fields (element, offset, length, byte).
// A field whose flag is set is taken modulo the value's length plus 2, so
// that records near the truth, the ones that need checking, are common.

#include <dirwarp.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr size_t record_size = 2 + 4 * 8;

size_t field(const uint8_t *data, size_t i, uint8_t flags, size_t value_len)
{
    uint64_t raw = 0;
    memcpy(&raw, data + 2 + 8 * i, sizeof raw);
    if ((flags & (1U << i)) != 0)
        raw %= value_len + 2;
    return static_cast<size_t>(raw);
}

// Describes err on value; aborts on a result other than a text or a
// refusal, or on a text that is not one.
void describe(const dirwarp_error &err, std::string_view value, bool must)
{
    char *text = nullptr;
    size_t len = 0;
    const int code =
        dirwarp_describe_error(&err, value.data(), value.size(), &text, &len);
    if (code == DIRWARP_OK) {
        if (text == nullptr || len == 0 || strlen(text) != len)
            abort();
        if (err.element != 0 &&
            std::string_view(text, len).rfind(
                "element " + std::to_string(err.element) + " ", 0) != 0)
            abort();
        dirwarp_free(text);
        return;
    }
    if (must || text != nullptr ||
        (code != DIRWARP_EINVAL && code != DIRWARP_ENOMEM))
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < record_size)
        return 0;
    const std::string_view value(
        reinterpret_cast<const char *>(data) + record_size, size - record_size);
    const uint8_t flags = data[1];
    dirwarp_error err{};
    err.code = static_cast<int8_t>(data[0]);
    err.element = field(data, 0, flags, value.size());
    err.offset = field(data, 1, flags, value.size());
    err.length = field(data, 2, flags, value.size());
    err.byte = field(data, 3, flags, value.size());
    describe(err, value, false);

    dirwarp_map *map = nullptr;
    dirwarp_error refused{};
    if (dirwarp_map_decode(value.data(), value.size(), &map, &refused) ==
        DIRWARP_OK) {
        dirwarp_map_free(map);
        return 0;
    }
    if (refused.code != DIRWARP_ENOMEM)
        describe(refused, value, true);
    return 0;
}
