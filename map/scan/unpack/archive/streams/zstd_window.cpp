// SPDX-License-Identifier: ISC
//
// zstd_window.cpp - a zstd frame header's window descriptor and content
// size read.

#include "scan/unpack/archive/streams/zstd_window.hpp"

#include <algorithm>

namespace dirwarp::tool::unpack {

// Works out how much memory a zstd frame asks for from its header alone, and follows a byte stream
// from frame to frame to apply that limit. ZstdFrames::watch gathers header bytes in header_ and
// jumps over block contents by count. header_read and block_read each act once enough bytes are
// held, then set at_, skip_ and after_skip_ for the next step. That state lasts between calls, so
// a header may be split across reads.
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
        // The top five bits are an exponent and the low three add eighths: 0x59 gives 2 MiB + 1/8
        // of it, 2.25 MiB.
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
    // The two-byte form stores the size less 256, so bytes 00 01 mean 512.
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

namespace {

uint32_t little32(std::string_view b, size_t at)
{
    // Callers must already hold four bytes from at; nothing is checked here.
    uint32_t v = 0;
    for (size_t i = 4; i-- > 0;)
        v = (v << 8) | static_cast<uint8_t>(b[at + i]);
    return v;
}

constexpr uint32_t frame_magic = 0xfd2fb528;
// Skippable frames: 0x184d2a50 to 0x184d2a5f.
constexpr uint32_t skippable_mask = 0xfffffff0;
constexpr uint32_t skippable_magic = 0x184d2a50;

// The bytes of a frame header whose descriptor is d.
size_t header_size(uint8_t d)
{
    static constexpr size_t dictionary_sizes[] = {0, 1, 2, 4};
    static constexpr size_t content_sizes[] = {0, 2, 4, 8};
    const bool single = (d & 0x20) != 0;
    size_t content = content_sizes[d >> 6];
    if (content == 0 && single)
        content = 1;
    // Magic and descriptor make the 5. Descriptor 0x24 gives 5 + 0 + 0 + 1 = 6, the least
    // possible, so zstd_window never finds a header of this length too short.
    return 5 + (single ? 0 : 1) + dictionary_sizes[d & 3] + content;
}

} // namespace

void ZstdFrames::header_read()
{
    // An early return keeps header_, and watch adds the next byte and asks again.
    if (header_.size() < 4)
        return;
    const uint32_t magic = little32(header_, 0);
    if ((magic & skippable_mask) == skippable_magic) {
        if (header_.size() < 8)
            return;
        skip_ = little32(header_, 4);
        after_skip_ = At::header;
        at_ = At::skip;
    } else if (magic != frame_magic) {
        at_ = At::off;
    } else {
        if (header_.size() < 5 ||
            header_.size() < header_size(static_cast<uint8_t>(header_[4])))
            return;
        if (const uint64_t window = zstd_window(header_);
            window > zstd_window_most)
            refuse(zstd_window_message(window));
        // Kept until the last block, whose skip must also cover the four checksum bytes.
        checksum_ = (static_cast<uint8_t>(header_[4]) & 4) != 0;
        at_ = At::block;
    }
    header_.clear();
}

void ZstdFrames::block_read()
{
    if (header_.size() < 3)
        return;
    uint32_t h = 0;
    for (size_t i = 3; i-- > 0;)
        h = (h << 8) | static_cast<uint8_t>(header_[i]);
    header_.clear();
    const uint32_t type = (h >> 1) & 3;
    if (type == 3) { // reserved: the decoder refuses it
        at_ = At::off;
        return;
    }
    // For RLE the size field counts the expanded bytes, not those stored. Header 29 00 00 is a
    // last raw block of 5 bytes: skip 5, or 9 with a checksum, then expect a frame header.
    skip_ = type == 1 ? 1 : h >> 3; // an RLE block holds one byte
    const bool last = (h & 1) != 0;
    after_skip_ = last ? At::header : At::block;
    if (last && checksum_)
        skip_ += 4;
    at_ = At::skip;
}

size_t ZstdFrames::watch(const char *data, size_t n)
{
    size_t i = 0;
    while (i < n && at_ != At::off && !refused()) {
        if (at_ == At::skip) {
            // A block may outlast this buffer; what remains in skip_ carries over to the next
            // call.
            const uint64_t step = std::min<uint64_t>(skip_, n - i);
            i += static_cast<size_t>(step);
            skip_ -= step;
            if (skip_ == 0)
                at_ = after_skip_;
            continue;
        }
        // Where the header being read began, in these bytes.
        const size_t from = i - std::min(i, header_.size());
        header_.push_back(data[i++]);
        if (at_ == At::header)
            header_read();
        else
            block_read();
        // The header that fails is not handed on.
        if (refused())
            return from;
    }
    // A refusal gets here only from an earlier call, with i still 0, so nothing more is handed on.
    return refused() ? i : n;
}

} // namespace dirwarp::tool::unpack
