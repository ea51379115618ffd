// SPDX-License-Identifier: ISC
//
// expanded.hpp - a compressed section read as a stream of the bytes it
// expands to, in blocks, through zlib's or libzstd's streaming decoders:
// never more held than a block and the decoder's window, whatever the
// section claims.

#ifndef DIRWARP_TOOL_SCAN_UNPACK_ELF_SECTIONS_EXPANDED_HPP
#define DIRWARP_TOOL_SCAN_UNPACK_ELF_SECTIONS_EXPANDED_HPP

#include "search/source.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dirwarp::tool::unpack {

enum class Compression {
    zlib, // a zlib stream (RFC 1950): SHF_COMPRESSED, .zdebug, GCC's LTO
    zstd, // a zstd frame, or several
};

// The largest window a zstd frame may ask for: a frame that needs more
// is refused, not decoded with memory it chose.
constexpr unsigned zstd_window_log = 25; // 32 MiB

// The compression of bytes that begin with head, by its signature: a
// zstd frame, or a zlib stream's two header bytes.
//   "\x28\xb5\x2f\xfd..." => zstd      "\x78\x9c..." => zlib
//   ".gnu.lto..."         => nothing
std::optional<Compression> compression_of(std::string_view head);

class Expanded final : public search::Source {
  public:
    // The bytes raw expands to with how, at most limit of them (more is
    // an error naming the limit); with size, exactly that many (what a
    // compression header claims: a claim checked, never allocated).
    Expanded(search::Source &raw, Compression how, uint64_t limit,
             std::optional<uint64_t> size);
    Expanded(const Expanded &) = delete;
    Expanded &operator=(const Expanded &) = delete;
    ~Expanded();

    ssize_t read(char *data, size_t size) override;
    [[nodiscard]] std::string message() const override { return message_; }

    // Once the stream ended cleanly: how many of raw's bytes it took.
    // What follows (a zlib stream's end, a zstd frame's end not followed
    // by another frame) is none of the stream's, and searched as data.
    [[nodiscard]] std::optional<uint64_t> taken() const;
    // Whether the read failed because the decoder rejected the bytes
    // (bad or truncated data), rather than at a limit or a read.
    [[nodiscard]] bool undecodable() const { return undecodable_; }

  private:
    struct Decoder;

    // Refills in_ from raw until it holds at least least bytes or raw
    // ended; false after a failed read.
    bool fill(size_t least = 1);
    ssize_t fail(std::string why);
    ssize_t undecoded(std::string why);
    // After a zstd frame's end: whether another frame begins (its magic,
    // or a skippable frame's); false too after a failed read.
    bool frame_follows();
    // The end of the compressed bytes: whether what came out is whole.
    ssize_t ended();

    search::Source &raw_;
    std::unique_ptr<Decoder> decoder_;
    uint64_t limit_;
    std::optional<uint64_t> size_;
    std::vector<char> in_;
    size_t in_at_ = 0;
    size_t in_held_ = 0;
    bool raw_end_ = false;
    bool stream_end_ = false;
    bool done_ = false;
    bool undecodable_ = false;
    uint64_t out_ = 0;
    uint64_t raw_read_ = 0; // all that raw gave
    std::string message_;
};

} // namespace dirwarp::tool::unpack

#endif
