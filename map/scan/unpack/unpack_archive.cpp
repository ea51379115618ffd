// SPDX-License-Identifier: ISC
//
// unpack_archive.cpp - containers and compressed streams through
// libarchive.  A member is a source like a file; one that is itself an
// archive is opened on top of its parent's entry, to the depth limit.
// libarchive does not guard against decompression bombs, so the bytes of
// each member are counted here and the size limit ends it.

#include "scan/unpack/unpack_archive.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace dirwarp::tool::unpack {

using examine::Examiner;
using search::Chain;
using search::Kind;
using search::Source;

namespace {

constexpr size_t block_size = size_t{1} << 16;

// What libarchive reads from: a source, in blocks.
struct Input {
    Source &source;
    std::vector<char> block = std::vector<char>(block_size);
};

la_ssize_t pull(archive *a, void *client, const void **data)
{
    auto *in = static_cast<Input *>(client);
    const ssize_t n = in->source.read(in->block.data(), in->block.size());
    if (n < 0) {
        archive_set_error(a, EIO, "%s", in->source.message().c_str());
        return ARCHIVE_FATAL;
    }
    *data = in->block.data();
    return n;
}

// The data of the current member, at most limit bytes of it.
class Member final : public Source {
  public:
    Member(archive *a, uint64_t limit) : a_(a), limit_(limit) {}

    ssize_t read(char *data, size_t size) override
    {
        // One byte past the limit tells a member of just the limit's size
        // from one that goes on.
        const uint64_t room = limit_ - std::min(limit_, total_) + 1;
        const la_ssize_t n =
            archive_read_data(a_, data, std::min<uint64_t>(size, room));
        if (n < 0) {
            broken_ = true;
            return -1;
        }
        total_ += static_cast<uint64_t>(n);
        if (total_ > limit_) {
            over_ = true;
            return -1;
        }
        return n;
    }

    [[nodiscard]] std::string message() const override
    {
        if (over_)
            return "expands past the size limit of " + std::to_string(limit_) +
                   " bytes (--max-size)";
        const char *text = archive_error_string(a_);
        return text != nullptr ? text : "failed to read";
    }

    // Whether the archive failed, so that no member after this one can be
    // read.
    [[nodiscard]] bool broken() const { return broken_; }

  private:
    archive *a_;
    uint64_t limit_;
    uint64_t total_ = 0;
    bool broken_ = false;
    bool over_ = false;
};

struct Closer {
    void operator()(archive *a) const { archive_read_free(a); }
};

// The name of the single file in a compressed stream: the stream's own
// name without the suffix of its compression, or what libarchive calls it.
std::string single_name(std::string_view base, const char *given)
{
    if (const size_t slash = base.rfind('/'); slash != std::string_view::npos)
        base.remove_prefix(slash + 1);
    for (const auto &[suffix, becomes] : {std::pair{".gz", ""},
                                          {".xz", ""},
                                          {".zst", ""},
                                          {".bz2", ""},
                                          {".lz4", ""},
                                          {".lz", ""},
                                          {".Z", ""},
                                          {".tgz", ".tar"}}) {
        const std::string_view s = suffix;
        if (base.size() > s.size() && base.ends_with(s)) {
            std::string name(base.substr(0, base.size() - s.size()));
            name.append(becomes);
            return name;
        }
    }
    return given != nullptr ? given : "data";
}

const char *entry_name(archive_entry *entry)
{
    const char *name = archive_entry_pathname(entry);
    return name != nullptr ? name : "";
}

// Whether the entry has data of its own: not a directory, link or special
// file.  ar members come with no file type at all.
bool holds_data(archive_entry *entry)
{
    const auto type = archive_entry_filetype(entry);
    if (type != 0 && type != AE_IFREG)
        return false;
    return archive_entry_hardlink(entry) == nullptr ||
           archive_entry_size(entry) > 0;
}

std::string failure(archive *a)
{
    const char *text = archive_error_string(a);
    return text != nullptr ? text : "failed to read";
}

// What the thread that reads a compressed archive ahead hands over, in
// order: a member's start with its name, blocks of its data, its end; or
// why its data failed (nothing after that can be read), why the archive
// did, or its end.
struct Piece {
    enum Kind { member, data, end, broken, failed, done } kind;
    std::string text;
    std::vector<char> bytes;
};

// The members of an open archive read in a thread of their own, so that
// the decompression of one block goes on while the one before is
// searched: alone, each waits for the other.  A few blocks are held at
// most.
class Ahead {
  public:
    Ahead(archive *a, std::string container)
        : a_(a), container_(std::move(container))
    {
    }
    Ahead(const Ahead &) = delete;
    Ahead &operator=(const Ahead &) = delete;
    ~Ahead()
    {
        {
            const std::lock_guard lock(mutex_);
            cancelled_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    // False when no thread could be started.
    bool start()
    {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error &) {
            return false;
        }
        return true;
    }

    Piece next()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !pieces_.empty(); });
        Piece p = std::move(pieces_.front());
        pieces_.pop_front();
        lock.unlock();
        changed_.notify_all();
        return p;
    }

  private:
    static constexpr size_t most = 8;

    // False once the reader is no longer wanted.
    bool put(Piece &&p)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock,
                      [&] { return cancelled_ || pieces_.size() < most; });
        if (cancelled_)
            return false;
        pieces_.push_back(std::move(p));
        lock.unlock();
        changed_.notify_all();
        return true;
    }

    void run()
    {
        archive_entry *entry = nullptr;
        int r = 0;
        while ((r = archive_read_next_header(a_, &entry)) == ARCHIVE_OK ||
               r == ARCHIVE_WARN) {
            if (!holds_data(entry))
                continue;
            const bool raw = archive_format(a_) == ARCHIVE_FORMAT_RAW;
            if (!put({Piece::member,
                      raw ? single_name(container_,
                                        archive_entry_pathname(entry))
                          : entry_name(entry),
                      {}}))
                return;
            for (;;) {
                Piece p{Piece::data, {}, std::vector<char>(block)};
                const la_ssize_t n =
                    archive_read_data(a_, p.bytes.data(), block);
                if (n < 0) {
                    (void)put({Piece::broken, failure(a_), {}});
                    return;
                }
                if (n == 0)
                    break;
                p.bytes.resize(static_cast<size_t>(n));
                if (!put(std::move(p)))
                    return;
            }
            if (!put({Piece::end, {}, {}}))
                return;
        }
        (void)put(r == ARCHIVE_EOF ? Piece{Piece::done, {}, {}}
                                   : Piece{Piece::failed, failure(a_), {}});
    }

    static constexpr size_t block = size_t{1} << 18;
    archive *a_;
    std::string container_; // the stream's own name, for its single file
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Piece> pieces_;
    bool cancelled_ = false;
};

// The data of the current member as the reader hands it over, at most
// limit bytes of it.
class AheadMember final : public Source {
  public:
    AheadMember(Ahead &ahead, uint64_t limit) : ahead_(ahead), limit_(limit) {}

    ssize_t read(char *data, size_t size) override
    {
        while (at_ == piece_.bytes.size()) {
            if (ended_)
                return 0;
            if (broken_ || over_)
                return -1;
            take();
        }
        const size_t n = std::min(size, piece_.bytes.size() - at_);
        if (total_ + n > limit_) {
            over_ = true;
            return -1;
        }
        memcpy(data, piece_.bytes.data() + at_, n);
        at_ += n;
        total_ += n;
        return static_cast<ssize_t>(n);
    }

    [[nodiscard]] std::string message() const override
    {
        if (over_)
            return "expands past the size limit of " + std::to_string(limit_) +
                   " bytes (--max-size)";
        return piece_.text;
    }

    [[nodiscard]] bool broken() const { return broken_; }

    // Passes over what the examination left of the member: empty, or why
    // its data failed there (a failure met by a read was told already).
    std::string skip_rest()
    {
        if (broken_)
            return {};
        while (!ended_ && !broken_) {
            take();
            at_ = piece_.bytes.size();
        }
        return broken_ ? piece_.text : std::string();
    }

  private:
    void take()
    {
        piece_ = ahead_.next();
        at_ = 0;
        if (piece_.kind == Piece::end)
            ended_ = true;
        else if (piece_.kind == Piece::broken)
            broken_ = true;
    }

    Ahead &ahead_;
    uint64_t limit_;
    Piece piece_{Piece::data, {}, {}};
    size_t at_ = 0;
    uint64_t total_ = 0;
    bool ended_ = false;
    bool broken_ = false;
    bool over_ = false;
};

void examine_ahead(Examiner &e, Ahead &ahead, Chain &chain)
{
    for (;;) {
        Piece p = ahead.next();
        if (p.kind == Piece::done)
            return;
        if (p.kind != Piece::member) {
            e.error(chain, p.text);
            return;
        }
        chain.push_back(std::move(p.text));
        e.member();
        AheadMember member(ahead, e.limits().size);
        e.examine(member, chain);
        const bool broken = member.broken();
        const std::string late = member.skip_rest();
        if (!late.empty())
            e.error(chain, late);
        chain.pop_back();
        if (broken || !late.empty())
            return; // reported with the member's name
    }
}

} // namespace

void examine_archive(Examiner &e, Source &source, Chain &chain, bool stream)
{
    const std::unique_ptr<archive, Closer> a(archive_read_new());
    if (!a) {
        e.error(chain, "failed to allocate memory");
        return;
    }
    archive_read_support_filter_all(a.get());
    // The formats of archives, not format_all: its mtree takes any text for
    // a list of files, and reads them from this machine's disk.
    for (const auto support :
         {archive_read_support_format_ar, archive_read_support_format_tar,
          archive_read_support_format_cpio, archive_read_support_format_zip,
          archive_read_support_format_7zip, archive_read_support_format_xar,
          archive_read_support_format_iso9660, archive_read_support_format_cab,
          archive_read_support_format_lha, archive_read_support_format_rar,
          archive_read_support_format_rar5})
        support(a.get());
    // Only a stream may be a single compressed file: raw would take any
    // bytes at all.
    if (stream)
        archive_read_support_format_raw(a.get());
    Input in{source};
    if (archive_read_open(a.get(), &in, nullptr, pull, nullptr) != ARCHIVE_OK) {
        e.error(chain, failure(a.get()));
        return;
    }
    // Streams inside streams are peeled at once, each a level: a container
    // is one more, or the single file a stream holds.
    const auto filters =
        static_cast<size_t>(std::max(archive_filter_count(a.get()) - 1, 0));
    const size_t levels = std::max<size_t>(filters, 1);
    if (e.depth() + levels > e.limits().depth) {
        e.error(chain, "archives nested deeper than the limit of " +
                           std::to_string(e.limits().depth) + " (--max-depth)");
        return;
    }
    const Examiner::Nested nested(e, levels);
    if (filters > 0) {
        Ahead ahead(a.get(), chain.back());
        if (ahead.start()) {
            examine_ahead(e, ahead, chain);
            return;
        }
    }
    archive_entry *entry = nullptr;
    int r = 0;
    while ((r = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK ||
           r == ARCHIVE_WARN) {
        if (!holds_data(entry))
            continue;
        const bool raw = archive_format(a.get()) == ARCHIVE_FORMAT_RAW;
        chain.push_back(
            raw ? single_name(chain.back(), archive_entry_pathname(entry))
                : entry_name(entry));
        e.member();
        Member member(a.get(), e.limits().size);
        e.examine(member, chain);
        chain.pop_back();
        if (member.broken())
            return; // reported with the member's name
    }
    if (r != ARCHIVE_EOF)
        e.error(chain, failure(a.get()));
}

} // namespace dirwarp::tool::unpack
