// SPDX-License-Identifier: ISC
//
// zstd_window.cpp - a zstd frame header's window descriptor and content
// size read.

#include "scan/unpack/archive/streams/zstd_window.hpp"

#include <algorithm>

namespace dirwarp::tool::unpack {

uint64_t zstd_window(std::string_view h)
{
    if (h.size() < 6 || h.substr(0, 4) != "\x28\xb5\x2f\xfd")
        return 0;
    const auto byte = [&](size_t at) {
        return static_cast<uint64_t>(static_cast<uint8_t>(h[at]));
    };
    const uint64_t descriptor = byte(4);
    const bool single = (descriptor & 0x20) != 0;
    size_t at = 5;
    uint64_t window = 0;
    if (!single) {
        const uint64_t w = byte(at++);
        const uint64_t base = uint64_t{1} << (10 + (w >> 3));
        window = base + base / 8 * (w & 7);
    }
    static constexpr size_t dictionary_sizes[] = {0, 1, 2, 4};
    at += dictionary_sizes[descriptor & 3];
    static constexpr size_t content_sizes[] = {0, 2, 4, 8};
    size_t content = content_sizes[descriptor >> 6];
    if (content == 0 && single)
        content = 1;
    if (content == 0)
        return window;
    if (h.size() < at + content)
        return 0;
    uint64_t size = 0;
    for (size_t i = content; i-- > 0;)
        size = (size << 8) | byte(at + i);
    if (content == 2)
        size += 256;
    return single ? size : std::min(window, size);
}

std::string zstd_window_message(uint64_t window)
{
    return "zstd window of " + std::to_string(window >> 20) +
           " MiB, past the " + std::to_string(zstd_window_most >> 20) +
           " MiB scan decodes within (written with --long or --ultra)";
}

} // namespace dirwarp::tool::unpack
