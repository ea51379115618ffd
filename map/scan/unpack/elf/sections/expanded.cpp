// SPDX-License-Identifier: ISC
//
// expanded.cpp - zlib and zstd sections expanded a block at a time.  The
// output is checked against the limit and the claimed size as it comes,
// so a section claiming a GiB costs a block until its bytes prove more.

#include "scan/unpack/elf/sections/expanded.hpp"

#include "scan/examine/examine.hpp"

#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <climits>

namespace dirwarp::tool::unpack {

namespace {

constexpr size_t in_block = size_t{1} << 16;

} // namespace

std::optional<Compression> compression_of(std::string_view head)
{
    if (head.starts_with("\x28\xb5\x2f\xfd"))
        return Compression::zstd;
    // CMF: deflate with a window of 32 KiB at most; CMF and FLG together
    // a multiple of 31; no preset dictionary.
    if (head.size() >= 2) {
        const auto cmf = static_cast<unsigned char>(head[0]);
        const auto flg = static_cast<unsigned char>(head[1]);
        if ((cmf & 0x0f) == 8 && (cmf >> 4) <= 7 &&
            (cmf * 256 + flg) % 31 == 0 && (flg & 0x20) == 0)
            return Compression::zlib;
    }
    return std::nullopt;
}

struct Expanded::Decoder {
    Compression how;
    z_stream z{};
    ZSTD_DStream *zstd = nullptr;
    bool ready = false;
    size_t last = 0; // what ZSTD_decompressStream said last: 0 at a frame's end

    explicit Decoder(Compression h) : how(h)
    {
        if (how == Compression::zlib) {
            ready = inflateInit(&z) == Z_OK;
            return;
        }
        zstd = ZSTD_createDStream();
        ready =
            zstd != nullptr && ZSTD_isError(ZSTD_DCtx_setParameter(
                                   zstd, ZSTD_d_windowLogMax,
                                   static_cast<int>(zstd_window_log))) == 0U;
    }
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;
    ~Decoder()
    {
        if (how == Compression::zlib) {
            if (ready)
                inflateEnd(&z);
        } else {
            ZSTD_freeDStream(zstd);
        }
    }
};

Expanded::Expanded(search::Source &raw, Compression how, uint64_t limit,
                   std::optional<uint64_t> size)
    : raw_(raw), decoder_(std::make_unique<Decoder>(how)), limit_(limit),
      size_(size), in_(in_block)
{
}

Expanded::~Expanded() = default;

bool Expanded::fill(size_t least)
{
    if (in_held_ - in_at_ >= least || raw_end_)
        return true;
    // What is left moves to the front, to be read on from.
    if (in_at_ > 0) {
        std::copy(in_.begin() + static_cast<ptrdiff_t>(in_at_),
                  in_.begin() + static_cast<ptrdiff_t>(in_held_), in_.begin());
        in_held_ -= in_at_;
        in_at_ = 0;
    }
    while (in_held_ < least && !raw_end_) {
        const ssize_t n =
            raw_.read(in_.data() + in_held_, in_.size() - in_held_);
        if (n < 0) {
            message_ = raw_.message();
            return false;
        }
        in_held_ += static_cast<size_t>(n);
        raw_read_ += static_cast<uint64_t>(n);
        raw_end_ = n == 0;
    }
    return true;
}

std::optional<uint64_t> Expanded::taken() const
{
    if (!stream_end_ || !message_.empty())
        return std::nullopt;
    return raw_read_ - (in_held_ - in_at_);
}

bool Expanded::frame_follows()
{
    if (!fill(4))
        return false;
    if (in_held_ - in_at_ < 4)
        return false;
    const auto *p =
        reinterpret_cast<const unsigned char *>(in_.data() + in_at_);
    // 0xFD2FB528, or a skippable frame's 0x184D2A50 to 0x184D2A5F, little
    // endian.
    return (p[0] == 0x28 && p[1] == 0xb5 && p[2] == 0x2f && p[3] == 0xfd) ||
           ((p[0] & 0xf0) == 0x50 && p[1] == 0x2a && p[2] == 0x4d &&
            p[3] == 0x18);
}

ssize_t Expanded::fail(std::string why)
{
    message_ = std::move(why);
    done_ = true;
    return -1;
}

ssize_t Expanded::undecoded(std::string why)
{
    undecodable_ = true;
    return fail(std::move(why));
}

ssize_t Expanded::ended()
{
    done_ = true;
    if (size_ && out_ != *size_)
        return fail("expands to " + std::to_string(out_) + " bytes, not the " +
                    std::to_string(*size_) + " its header claims");
    return 0;
}

ssize_t Expanded::read(char *data, size_t size)
{
    if (!message_.empty())
        return -1;
    if (done_)
        return 0;
    if (stream_end_)
        return ended();
    if (!decoder_->ready)
        return fail("failed to start a decoder: out of memory");
    // One byte past what may come out, to see it passed.
    const auto past = [](uint64_t most, uint64_t done) {
        const uint64_t left = most - std::min(most, done);
        return left == UINT64_MAX ? left : left + 1;
    };
    uint64_t room = past(limit_, out_);
    if (size_)
        room = std::min(room, past(*size_, out_));
    size = static_cast<size_t>(std::min<uint64_t>({size, room, UINT_MAX}));
    Decoder &d = *decoder_;
    for (;;) {
        if (!fill())
            return -1;
        const size_t before = in_at_;
        size_t made = 0;
        bool took = false; // whether any input was taken
        bool end = false;
        if (d.how == Compression::zlib) {
            d.z.next_in = reinterpret_cast<Bytef *>(in_.data() + in_at_);
            d.z.avail_in = static_cast<uInt>(in_held_ - in_at_);
            d.z.next_out = reinterpret_cast<Bytef *>(data);
            d.z.avail_out = static_cast<uInt>(size);
            const int rc = inflate(&d.z, Z_NO_FLUSH);
            in_at_ = in_held_ - d.z.avail_in;
            took = in_at_ != before;
            made = size - d.z.avail_out;
            if (rc == Z_STREAM_END)
                end = true;
            else if (rc != Z_OK && rc != Z_BUF_ERROR)
                return undecoded(
                    std::string("bad zlib data: ") +
                    (d.z.msg != nullptr ? d.z.msg : "inflate failed"));
        } else {
            ZSTD_inBuffer in{in_.data() + in_at_, in_held_ - in_at_, 0};
            ZSTD_outBuffer out{data, size, 0};
            const size_t rc = ZSTD_decompressStream(d.zstd, &out, &in);
            if (ZSTD_isError(rc) != 0U) {
                if (ZSTD_getErrorCode(rc) ==
                    ZSTD_error_frameParameter_windowTooLarge)
                    return fail("zstd window larger than the limit of " +
                                std::to_string(size_t{1} << zstd_window_log) +
                                " bytes");
                return undecoded(std::string("bad zstd data: ") +
                                 ZSTD_getErrorName(rc));
            }
            in_at_ += in.pos;
            took = in.pos > 0;
            made = out.pos;
            // Called again past a frame's end with no input, it asks for
            // the next frame's header: that frame never began.
            if (in.pos > 0 || out.pos > 0)
                d.last = rc;
            // A frame ended: the stream goes on only where another
            // begins; the bytes after it are not the stream's.
            if (d.last == 0 && (in.pos > 0 || out.pos > 0)) {
                end = !frame_follows();
                if (!message_.empty())
                    return -1;
            }
        }
        out_ += made;
        if (out_ > limit_)
            return fail(examine::size_limit_message(limit_));
        if (size_ && out_ > *size_)
            return fail("expands past the " + std::to_string(*size_) +
                        " bytes its header claims");
        if (end) {
            stream_end_ = true;
            return made > 0 ? static_cast<ssize_t>(made) : ended();
        }
        if (made > 0)
            return static_cast<ssize_t>(made);
        if (raw_end_ && !took) {
            if (d.how == Compression::zstd && d.last == 0)
                return ended();
            return undecoded(d.how == Compression::zlib
                                 ? "truncated zlib data"
                                 : "truncated zstd data");
        }
    }
}

} // namespace dirwarp::tool::unpack
