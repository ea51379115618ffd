// SPDX-License-Identifier: ISC
//
// decoder_memory.hpp - the memory a compressed stream's decoder takes, told
// by the stream's header, and the share of it the threads of a run may
// hold at once: a scan of many packages decodes a few big dictionaries at
// a time, not one on every thread.

#ifndef DIRWARP_TOOL_SCAN_UNPACK_ARCHIVE_DECODER_MEMORY_HPP
#define DIRWARP_TOOL_SCAN_UNPACK_ARCHIVE_DECODER_MEMORY_HPP

#include <cstdint>
#include <string_view>

namespace dirwarp::tool::unpack {

// What the threads' decoders may hold at once, beyond the first.
constexpr uint64_t decoders_most = uint64_t{24} << 20;

// The memory the decoder of the stream that head begins will touch at
// most: its dictionary or window (no more than the content, where the
// header gives its size); 0 for a stream whose decoder needs little
// (gzip, compress) or what is not a stream header.
//   xz -6                       => 8 MiB     xz -9 of 1 MiB content => 1 MiB
//   zstd --ultra -20 (a pipe)   => 32 MiB    gzip                   => 0
uint64_t decoder_memory(std::string_view head);

// The most of a dictionary scan lets a decoder touch: that of xz -8 and
// zstd --ultra -20, as much as packages are compressed with but for xz -9
// (64 MiB), whose dictionary holds no more than what was decoded, so that
// a stream of up to 32 MiB reads whatever its dictionary.
constexpr uint64_t dictionary_most = uint64_t{32} << 20;

// Why a stream whose dictionary is of bytes is not decoded past
// dictionary_most bytes.
//   64 MiB => "dictionary of 64 MiB, past the 32 MiB scan decodes within
//              beyond the first 32 MiB decoded (written with xz -9 or a
//              larger dictionary)"
std::string dictionary_message(uint64_t bytes);

// A share of decoder memory, held while it lives: the first share of a
// thread waits until the others' shares leave room for it, or none is
// held; a thread's further shares (the streams nested in its own) never
// wait, so no thread waits on one that waits.
class DecoderShare {
  public:
    explicit DecoderShare(uint64_t bytes);
    ~DecoderShare();
    DecoderShare(const DecoderShare &) = delete;
    DecoderShare &operator=(const DecoderShare &) = delete;

  private:
    uint64_t bytes_;
};

} // namespace dirwarp::tool::unpack

#endif
