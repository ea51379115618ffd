// SPDX-License-Identifier: ISC
//
// decoder_memory.cpp - dictionary sizes read from stream headers, and the
// shares of them held across the threads.

#include "scan/unpack/archive/streams/decoder_memory.hpp"

#include "scan/examine/magic.hpp"
#include "scan/unpack/archive/streams/zstd_window.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace dirwarp::tool::unpack {

namespace {

uint8_t byte(std::string_view h, size_t at)
{
    return static_cast<uint8_t>(h[at]);
}

// A multibyte integer of xz's headers at at, moving at past it.
std::optional<uint64_t> xz_number(std::string_view h, size_t &at)
{
    uint64_t v = 0;
    for (int shift = 0; shift < 63 && at < h.size(); shift += 7) {
        const uint8_t b = byte(h, at++);
        v |= static_cast<uint64_t>(b & 0x7f) << shift;
        if ((b & 0x80) == 0)
            return v;
    }
    return std::nullopt;
}

// The LZMA2 dictionary of an xz stream's first block, no more than the
// block's content where its header gives that size.
uint64_t xz_memory(std::string_view h)
{
    if (!h.starts_with("\xfd\x37\x7a\x58\x5a") || h.size() < 14)
        return 0;
    size_t at = 13;
    const uint8_t flags = byte(h, at++);
    std::optional<uint64_t> content;
    if ((flags & 0x40) != 0 && !xz_number(h, at))
        return 0;
    if ((flags & 0x80) != 0 && !(content = xz_number(h, at)))
        return 0;
    for (unsigned filter = 0; filter <= (flags & 3U); ++filter) {
        const auto id = xz_number(h, at);
        const auto size = xz_number(h, at);
        if (!id || !size || at + *size > h.size())
            return 0;
        if (*id == 0x21 && *size == 1) {
            const unsigned bits = byte(h, at) & 0x3fU;
            const uint64_t dictionary = bits >= 40 ? UINT32_MAX
                                                   : uint64_t{2 | (bits & 1U)}
                                                         << (bits / 2 + 11);
            return content ? std::min(dictionary, *content) : dictionary;
        }
        at += *size;
    }
    return 0;
}

// lzip's coded dictionary size: a power of two, less sixteenths of it.
uint64_t lzip_memory(std::string_view h)
{
    if (!h.starts_with("LZIP") || h.size() < 6)
        return 0;
    const uint64_t base = uint64_t{1} << (byte(h, 5) & 0x1fU);
    return base - base / 16 * (byte(h, 5) >> 5);
}

// The dictionary of a .lzma stream (LZMA Utils' format), no more than its
// content where the header gives that size; 0 for another header.
uint64_t lzma_alone_memory(std::string_view h)
{
    if (!examine::lzma_alone_magic(h))
        return 0;
    uint64_t dictionary = 0;
    uint64_t size = 0;
    for (size_t i = 0; i < 4; ++i)
        dictionary |= uint64_t{byte(h, 1 + i)} << (8 * i);
    for (size_t i = 0; i < 8; ++i)
        size |= uint64_t{byte(h, 5 + i)} << (8 * i);
    return std::min(dictionary, size);
}

// bzip2's blocks of 100 kB a level, four bytes a byte to decode them.
uint64_t bzip2_memory(std::string_view h)
{
    if (!h.starts_with("BZh") || h.size() < 4 || h[3] < '1' || h[3] > '9')
        return 0;
    return static_cast<uint64_t>(h[3] - '0') * 400000;
}

std::mutex mutex;
std::condition_variable changed;
uint64_t held = 0;
thread_local uint64_t held_here = 0;

} // namespace

std::string dictionary_message(uint64_t bytes)
{
    const std::string most = std::to_string(dictionary_most >> 20);
    return "dictionary of " + std::to_string(bytes >> 20) + " MiB, past the " +
           most + " MiB scan decodes within beyond the first " + most +
           " MiB decoded (written with -9 or a larger dictionary)";
}

uint64_t decoder_memory(std::string_view head)
{
    return std::max({xz_memory(head), zstd_window(head), lzip_memory(head),
                     bzip2_memory(head), lzma_alone_memory(head)});
}

DecoderShare::DecoderShare(uint64_t bytes) : bytes_(bytes)
{
    if (bytes_ == 0)
        return;
    std::unique_lock lock(mutex);
    if (held_here == 0)
        changed.wait(
            lock, [&] { return held == 0 || held + bytes_ <= decoders_most; });
    held += bytes_;
    held_here += bytes_;
}

DecoderShare::~DecoderShare()
{
    if (bytes_ == 0)
        return;
    {
        const std::lock_guard lock(mutex);
        held -= bytes_;
        held_here -= bytes_;
    }
    changed.notify_all();
}

} // namespace dirwarp::tool::unpack
