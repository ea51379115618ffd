// SPDX-License-Identifier: ISC
//
// plain_bytes.cpp - the search of bytes no unpacker opens, and whether
// they are text or binary.

#include "scan/examine/plain_bytes.hpp"

#include "search/search.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace dirwarp::tool::examine {

using search::Chain;
using search::Finding;
using search::Kind;
using search::search;
using search::Sink;
using search::Source;

namespace {

// Whether the bytes of fd from offset to its end hold a NUL byte; false
// also when they cannot be read from there (not a regular file).
bool rest_holds_nul(int fd, uint64_t offset, std::vector<char> &block)
{
    block.resize(size_t{1} << 18);
    for (;;) {
        const ssize_t n =
            pread(fd, block.data(), block.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        if (memchr(block.data(), '\0', static_cast<size_t>(n)) != nullptr)
            return true;
        offset += static_cast<uint64_t>(n);
    }
}

// The findings in bytes.  Whether they are text (hits by line and column)
// or binary (by offset) is known once a NUL byte is seen or the end is
// reached; hits until then are held, and when many are, the rest is looked
// through for a NUL at once where it can be read ahead (a file), or taken
// for text where it cannot (a member).
class Bytes final : public Sink {
  public:
    Bytes(Examiner &e, const Chain &chain, int fd)
        : e_(e), chain_(chain), fd_(fd)
    {
    }

    void read(std::string_view bytes) override
    {
        if (!decided_ && memchr(bytes.data(), '\0', bytes.size()) != nullptr)
            decide(true);
    }

    void plain(std::string_view bytes) override { advance(bytes); }

    void name(std::string_view text) override { name_ = text; }

    void found(std::string_view bytes, size_t element) override
    {
        Finding f;
        f.offset = offset_;
        f.line = line_;
        f.column = offset_ - line_start_ + 1;
        f.element = element;
        f.text = name_;
        if (decided_) {
            put(std::move(f));
        } else {
            held_.push_back(std::move(f));
            if (held_.size() >= held_limit)
                decide(fd_ >= 0 && rest_holds_nul(fd_, offset_, block_));
        }
        advance(bytes);
    }

    // The end of the bytes, or of what could be read of them.
    void finish()
    {
        if (!decided_)
            decide(false);
    }

  private:
    static constexpr size_t held_limit = 4096;

    void advance(std::string_view bytes)
    {
        pass_lines(bytes, offset_, line_, line_start_);
        offset_ += bytes.size();
    }

    void decide(bool binary)
    {
        binary_ = binary;
        decided_ = true;
        for (Finding &f : held_)
            put(std::move(f));
        held_.clear();
    }

    void put(Finding &&f)
    {
        f.path = chain_;
        f.kind = binary_ ? Kind::data : Kind::text;
        if (binary_) {
            f.line.reset();
            f.column.reset();
        }
        e_.describe(f);
        e_.finding(std::move(f));
    }

    Examiner &e_;
    const Chain &chain_;
    int fd_;
    std::vector<char> block_;
    std::vector<Finding> held_;
    std::string_view name_;
    uint64_t offset_ = 0;
    uint64_t line_ = 1;
    uint64_t line_start_ = 0;
    bool binary_ = false;
    bool decided_ = false;
};

} // namespace

size_t newlines(std::string_view bytes)
{
    size_t total = 0;
    const char *p = bytes.data();
    for (size_t left = bytes.size(); left > 0;) {
        const size_t run = std::min<size_t>(left, 255);
        uint8_t n = 0;
        for (size_t i = 0; i < run; ++i)
            n = static_cast<uint8_t>(n + (p[i] == '\n'));
        total += n;
        p += run;
        left -= run;
    }
    return total;
}

void pass_lines(std::string_view bytes, uint64_t offset, uint64_t &line,
                uint64_t &line_start)
{
    const size_t lines = newlines(bytes);
    if (lines == 0)
        return;
    line += lines;
    const auto *last =
        static_cast<const char *>(memrchr(bytes.data(), '\n', bytes.size()));
    line_start = offset + static_cast<uint64_t>(last - bytes.data()) + 1;
}

void search_bytes(Examiner &e, Source &source, const Chain &chain)
{
    Bytes bytes(e, chain, source.fd());
    const bool read = search(source, *e.sought().keys, bytes, e.buffer());
    bytes.finish();
    if (!read)
        e.error(chain, source.message());
}

} // namespace dirwarp::tool::examine
