// SPDX-License-Identifier: ISC
//
// xz_threads.cpp - xz decoded on several threads.  libarchive decodes xz
// on one; an xz stream written in blocks with their sizes in the headers
// (xz -T, dpkg-deb) can be decoded a block a thread, which liblzma's
// threaded decoder does when memory allows.  The memory it may take is
// shared by the whole run: one budget for all the streams decoded at once,
// about what dpkg-deb takes on its own, and a stream that finds the budget
// spent is decoded on one thread, as libarchive would.

#include "scan/unpack/archive/streams/xz_threads.hpp"

#include "scan/examine/magic.hpp"
#include "scan/unpack/archive/archive_entries.hpp"
#include "scan/unpack/archive/streams/decoder_memory.hpp"
#include "scan/unpack/archive/unpack_archive.hpp"

#include <lzma.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <sched.h>

namespace dirwarp::tool::unpack {

using examine::Examiner;
using search::Chain;
using search::Source;

namespace {

using namespace std::string_view_literals;

// What the threaded decoders of a run may hold together: blocks of 24 MiB
// in and out for each thread, and a dictionary.
constexpr uint64_t budget_total = uint64_t{160} << 20;
// Less than this is not worth a second thread.
constexpr uint64_t budget_least = uint64_t{48} << 20;
// Streams whose first block expands to less are left to libarchive: a
// second thread would cost more than it saves.
constexpr uint64_t threaded_from = uint64_t{1} << 20;
std::atomic<uint64_t> budget{budget_total};

// A share of the budget, given back when the decoder is done.
class Share {
  public:
    // A share on one processor would be block buffers for no gain.
    explicit Share(bool wanted)
    {
        if (!wanted)
            return;
        uint64_t left = budget.load();
        do
            bytes_ = std::min(left, budget_total);
        while (bytes_ >= budget_least &&
               !budget.compare_exchange_weak(left, left - bytes_));
        if (bytes_ < budget_least)
            bytes_ = 0;
    }
    ~Share() { budget += bytes_; }
    Share(const Share &) = delete;
    Share &operator=(const Share &) = delete;
    [[nodiscard]] uint64_t bytes() const { return bytes_; }

  private:
    uint64_t bytes_ = 0;
};

uint32_t processors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return static_cast<uint32_t>(std::clamp(CPU_COUNT(&set), 1, 16));
}

// The words libarchive's xz reader has for liblzma's failures, so that a
// stream says the same whichever decodes it.
std::string failure(lzma_ret r)
{
    switch (r) {
    case LZMA_MEM_ERROR:
        return "Lzma library error: Cannot allocate memory";
    case LZMA_MEMLIMIT_ERROR:
        return "Lzma library error: Out of memory";
    case LZMA_FORMAT_ERROR:
        return "Lzma library error: format not recognized";
    case LZMA_OPTIONS_ERROR:
        return "Lzma library error: Invalid options";
    case LZMA_DATA_ERROR:
        return "Lzma library error: Corrupted input data";
    case LZMA_BUF_ERROR:
        return "Lzma library error:  No progress is possible";
    default:
        return "Lzma decompression failed:  Unknown error";
    }
}

// The bytes the xz streams of inner expand to.
class Decoded final : public Source {
  public:
    // inner's first block has a dictionary of that many bytes.
    Decoded(Source &inner, uint64_t dictionary)
        : inner_(inner), dictionary_(dictionary)
    {
    }
    ~Decoded() { lzma_end(&strm_); }
    Decoded(const Decoded &) = delete;
    Decoded &operator=(const Decoded &) = delete;

    // False when liblzma could not start (no memory).
    bool start()
    {
        lzma_mt mt{};
        mt.flags = LZMA_CONCATENATED;
        mt.threads = share_.bytes() > 0 ? processors() : 1;
        // Without a share, the decoder decodes in place on this thread,
        // holding its dictionary and no block; no stream is refused for
        // its dictionary here, as libarchive refuses none.
        mt.memlimit_threading = std::max<uint64_t>(share_.bytes(), 1);
        mt.memlimit_stop = UINT64_MAX;
        return lzma_stream_decoder_mt(&strm_, &mt) == LZMA_OK;
    }

    ssize_t read(char *data, size_t size) override
    {
        if (failure_)
            return -1;
        if (ended_ || size == 0)
            return 0;
        // A dictionary past the most is touched no further than decoded.
        if (dictionary_ > dictionary_most) {
            if (decoded_ >= dictionary_most) {
                failure_ = dictionary_message(dictionary_);
                return -1;
            }
            size = static_cast<size_t>(
                std::min<uint64_t>(size, dictionary_most - decoded_));
        }
        strm_.next_out = reinterpret_cast<uint8_t *>(data);
        strm_.avail_out = size;
        // The buffer is filled whole, however the threads' blocks come
        // due: a read's size, and so the layer's count that --max-size
        // and --max-total weigh, must not depend on timing.
        while (strm_.avail_out > 0) {
            if (strm_.avail_in == 0 && !at_end_) {
                const ssize_t n = inner_.read(in_.get(), in_size);
                if (n < 0) {
                    failure_ = inner_.message();
                    break;
                }
                at_end_ = n == 0;
                strm_.next_in = reinterpret_cast<const uint8_t *>(in_.get());
                strm_.avail_in = static_cast<size_t>(n);
            }
            const lzma_ret r =
                lzma_code(&strm_, at_end_ ? LZMA_FINISH : LZMA_RUN);
            if (r == LZMA_STREAM_END) {
                ended_ = true;
                break;
            }
            if (r != LZMA_OK) {
                failure_ = failure(r);
                break;
            }
        }
        // What was decoded before a failure is handed on first.
        const size_t n = size - strm_.avail_out;
        if (n == 0 && failure_)
            return -1;
        decoded_ += n;
        return static_cast<ssize_t>(n);
    }

    [[nodiscard]] std::string message() const override
    {
        return failure_.value_or(std::string());
    }

  private:
    static constexpr size_t in_size = size_t{1} << 16;
    Source &inner_;
    uint64_t dictionary_;
    uint64_t decoded_ = 0;
    Share share_{processors() > 1};
    lzma_stream strm_ = LZMA_STREAM_INIT;
    std::unique_ptr<char[]> in_{new char[in_size]};
    std::optional<std::string> failure_;
    bool at_end_ = false;
    bool ended_ = false;
};

} // namespace

// A variable-length integer of xz at head[at], moving at past it.
std::optional<uint64_t> vli(std::string_view head, size_t &at)
{
    uint64_t value = 0;
    for (unsigned shift = 0; at < head.size() && shift < 63; shift += 7) {
        const auto byte = static_cast<unsigned char>(head[at++]);
        value |= static_cast<uint64_t>(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0)
            return value;
    }
    return std::nullopt;
}

bool xz_blocks_magic(std::string_view head)
{
    constexpr size_t stream_header = 12;
    if (!head.starts_with("\xfd\x37\x7a\x58\x5a\x00"sv) ||
        head.size() < stream_header + 2 || head[stream_header] == '\0')
        return false;
    // The first block's header: its flags tell whether its sizes follow
    // (0x40 compressed, 0x80 uncompressed), as a threaded encoder writes
    // them, the only blocks another thread can decode.
    const auto flags = static_cast<unsigned char>(head[stream_header + 1]);
    if ((flags & 0x80) == 0)
        return false;
    size_t at = stream_header + 2;
    if ((flags & 0x40) != 0 && !vli(head, at))
        return false;
    const std::optional<uint64_t> size = vli(head, at);
    return size && *size >= threaded_from;
}

void examine_xz(Examiner &e, Source &source, Chain &chain)
{
    // The dictionary shared as libarchive's decoders share theirs; the
    // threads' blocks come from the budget above.
    search::Peeked head(source, examine::head_size);
    if (head.failed()) {
        e.error(chain, head.message());
        return;
    }
    const uint64_t dictionary = decoder_memory(head.head());
    const DecoderShare share(std::min(dictionary, dictionary_most));
    Decoded decoded(head, dictionary);
    if (!decoded.start()) {
        examine_stream(e, head, chain);
        return;
    }
    search::Peeked peeked(decoded, examine::head_size);
    if (peeked.failed()) {
        // As the open of the stream fails in libarchive.
        e.error(chain, decoded.message());
        return;
    }
    if (peeked.head().empty()) {
        // An empty stream: its single file, empty.
        chain.push_back(single_name(chain.back(), nullptr));
        e.member();
        search::MemorySource none({});
        e.examine(none, chain);
        chain.pop_back();
        return;
    }
    // examine_stream counts the xz layer as its one level when what it
    // expands to is no compressed stream; around one, it counts only the
    // streams it peels, and this one is counted here.
    std::optional<Examiner::Nested> layer;
    if (examine::stream_magic(peeked.head()))
        layer.emplace(e, 1);
    examine_stream(e, peeked, chain);
}

} // namespace dirwarp::tool::unpack
