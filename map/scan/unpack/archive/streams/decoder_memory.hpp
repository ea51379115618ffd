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
