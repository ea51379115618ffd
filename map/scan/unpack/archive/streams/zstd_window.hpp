// SPDX-License-Identifier: ISC
//
// zstd_window.hpp - the memory a zstd frame needs to be decoded, told by
// its header before a decoder allocates it.

#ifndef DIRWARP_TOOL_SCAN_UNPACK_ARCHIVE_ZSTD_WINDOW_HPP
#define DIRWARP_TOOL_SCAN_UNPACK_ARCHIVE_ZSTD_WINDOW_HPP

#include "scan/unpack/archive/streams/header_watch.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dirwarp::tool::unpack {

// The largest window scan decodes: that of zstd --ultra -20, which
// packages are compressed with at most; --long (128 MiB and up) and
// levels 21 and 22 are more than scan's memory bound allows.
constexpr uint64_t zstd_window_most = uint64_t{32} << 20;

// The window the zstd frame that head begins needs: its window size, or
// its content size when that is less or the frame is a single segment; 0
// when head is not a whole frame header.
//   "\x28\xb5\x2f\xfd\x04\xa8..."  => 2 GiB (zstd --long=31 from a pipe)
//   "\x28\xb5\x2f\xfd\x24\x09..."  => 9 (a single segment of 9 bytes)
uint64_t zstd_window(std::string_view head);

// Why a frame that needs window bytes is not decoded.
//   1 << 31 => "zstd window of 2048 MiB, past the 32 MiB scan decodes
//               within (written with --long or --ultra)"
std::string zstd_window_message(uint64_t window);

// The bytes of inner handed on unchanged, each zstd frame's header read
// as it passes: a frame (the first or any later one) whose window is past
// zstd_window_most fails the read that reaches it, with
// zstd_window_message, before a decoder allocates the window.  Skippable
// frames are passed over; at what is no frame, the watch ends.
class ZstdFrames final : public HeaderWatch {
  public:
    explicit ZstdFrames(search::Source &inner) : HeaderWatch(inner) {}

  private:
    enum class At { header, block, skip, off };
    // How many of the n bytes at data belong to frames within the
    // window, or are past the watch.
    size_t watch(const char *data, size_t n) override;
    [[nodiscard]] bool watching() const override { return at_ != At::off; }
    // Takes what header_ holds once it is whole, setting the next state.
    void header_read();
    void block_read();

    At at_ = At::header;
    At after_skip_ = At::header;
    std::string header_;
    uint64_t skip_ = 0;
    bool checksum_ = false;
};

} // namespace dirwarp::tool::unpack

#endif
