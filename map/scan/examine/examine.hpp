// SPDX-License-Identifier: ISC
//
// examine.hpp - a file or member opened by the unpacker that bids on its
// first bytes, recursively, or searched as plain bytes; what is found and
// what cannot be read handed to a collector.

#ifndef DIRWARP_TOOL_SCAN_EXAMINE_EXAMINE_HPP
#define DIRWARP_TOOL_SCAN_EXAMINE_EXAMINE_HPP

#include "scan/examine/unpacker.hpp"
#include "search/finding.hpp"
#include "search/occurrences.hpp"
#include "search/source.hpp"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dirwarp::tool::examine {

// What is looked for: the keys and, by element, the prefix shown and the
// replacement (none for a prefix given with -e).
struct Prefixes {
    const search::Occurrences *keys;
    std::vector<std::string_view> prefix;
    std::vector<std::optional<std::string_view>> replacement;
    bool numbered; // elements of a map, rather than prefixes given with -e
};

struct Limits {
    bool unpack = true;
    size_t depth = 8;                  // containers and streams nested
    uint64_t size = uint64_t{4} << 30; // bytes expanded a member
    // Bytes expanded from one operand over all its layers and members;
    // none given, total_limit() of its size.
    std::optional<uint64_t> total;
};

// The total limit of an operand of size bytes, or of unknown size
// (standard input, a pipe, a device): a hundred times its size, at least
// 1 GiB and at most 32 GiB, the most for an unknown size.  Every layer
// counts, so a .tar.xz counts its tar once as the xz stream's content and
// again as its members; a hundred times leaves room for text that xz
// shrinks thirty times, while a nest of archives of a few KiB ends within
// seconds.
//   1 << 20 => 100 << 20     1 << 40 => 32 << 30     none => 32 << 30
uint64_t total_limit(std::optional<uint64_t> size);

// Why a member or section was left: it expands past limit bytes.
//   4096 => "expands past the size limit of 4096 bytes (--max-size)"
std::string size_limit_message(uint64_t limit);

// Why an operand was left: all it expanded to passed limit bytes.
//   4096 => "expands past the total limit of 4096 bytes (--max-total)"
std::string total_limit_message(uint64_t limit);

// What one operand may expand to in all, and the limit that stopped its
// examination, if one did: past a limit, nothing more of the operand is
// decompressed, not even to find the next member.  A compressed archive's
// read-ahead thread spends from it (the outer member's bytes it pulls)
// while the examining thread spends the inner members' bytes: each call
// holds the lock.
class Budget {
  public:
    explicit Budget(uint64_t total) : left_(total), total_(total) {}
    Budget(const Budget &) = delete;
    Budget &operator=(const Budget &) = delete;
    // Starts anew for an operand that may expand to total.
    void reset(uint64_t total);
    // Counts n bytes more: false, and stopped, once past the total.
    bool spend(uint64_t n);
    // Stops the examination for why, unless it stopped already.
    void stop(std::string why);
    [[nodiscard]] bool stopped() const
    {
        return stopped_.load(std::memory_order_acquire);
    }
    // Why it stopped; "" while it has not.
    [[nodiscard]] std::string why() const;

    // While one lives, the stops of its thread (one that reads ahead for
    // the examining thread) are kept in it rather than made: the
    // examining thread makes one when it reaches the data read ahead
    // before it, so that the limit told is the first passed in the
    // data's order, not the first the threads happened to meet.
    class Deferred {
      public:
        Deferred();
        ~Deferred();
        Deferred(const Deferred &) = delete;
        Deferred &operator=(const Deferred &) = delete;
        // The first stop kept, taken out.
        std::string take() { return std::move(why_); }

      private:
        friend class Budget;
        std::string why_;
        Deferred *outer_;
    };

  private:
    mutable std::mutex mutex_;
    std::atomic<bool> stopped_{false};
    uint64_t left_;
    uint64_t total_;
    std::string why_;
};

class Collector {
  public:
    virtual void finding(search::Finding &&f) = 0;
    virtual void error(search::ScanError &&e) = 0;
    // A note about what chain names (read otherwise than its kind says),
    // for standard error in its place among the file's errors.
    virtual void note(const search::Chain &chain, std::string text) = 0;
    // A member was opened.
    virtual void member() = 0;

  protected:
    Collector() = default;
    Collector(const Collector &) = default;
    Collector &operator=(const Collector &) = default;
    ~Collector() = default;
};

// Which members are read (--exclude, --include, --exclude-dir), by the
// name each has in its container.
class MemberFilter {
  public:
    // Whether the member is passed over with all it holds.
    [[nodiscard]] virtual bool passed_over(std::string_view name) const = 0;
    // Whether it is chosen to be read, with all it holds.
    [[nodiscard]] virtual bool chosen(std::string_view name) const = 0;

  protected:
    MemberFilter() = default;
    MemberFilter(const MemberFilter &) = default;
    MemberFilter &operator=(const MemberFilter &) = default;
    ~MemberFilter() = default;
};

// What an unpacker is handed: what is sought and the limits, and where it
// hands back the findings, the errors and each member it opens, which it
// examines in turn through examine().
class Examiner {
  public:
    // unpackers bid in their order on every file and member.  buffer is
    // the block of the searches, kept by the caller from one file to the
    // next: made anew for each small file, it would cost more than the
    // search.
    Examiner(std::span<const Unpacker> unpackers, const Prefixes &sought,
             const Limits &limits, Collector &collector,
             std::vector<char> &buffer)
        : unpackers_(unpackers), sought_(sought), limits_(limits),
          collector_(collector), buffer_(buffer)
    {
    }

    // Members are read as filter says (none passed over when it is null);
    // unless chosen, the file is opened only as far as it holds members
    // (an archive, a compressed stream), to look for chosen ones.
    void select(const MemberFilter *filter, bool chosen)
    {
        filter_ = filter;
        chosen_ = chosen;
    }

    // Examines an operand: a file as named, of size bytes when known (a
    // regular file), held to its total limit; the bytes of one of unknown
    // size count toward it too, so that a device or a pipe that never ends
    // ends there.
    void examine_operand(search::Source &source, search::Chain &chain,
                         std::optional<uint64_t> size);

    // Examines what source holds, which chain names: a file as named, or
    // a member within it.  Without limits().unpack, every file is plain
    // bytes.
    void examine(search::Source &source, search::Chain &chain);

    // For the unpackers.
    [[nodiscard]] const Prefixes &sought() const { return sought_; }
    [[nodiscard]] const Limits &limits() const { return limits_; }
    [[nodiscard]] size_t depth() const { return depth_; }
    Budget &budget() { return budget_; }
    [[nodiscard]] bool stopped() const { return budget_.stopped(); }
    // An error about chain.  Once a limit stopped the examination, the
    // first error says which limit (what failed then failed for it), and
    // those after it, consequences of the same stop, are not told again.
    void error(const search::Chain &chain, std::string message);
    void note(const search::Chain &chain, std::string text)
    {
        collector_.note(chain, std::move(text));
    }
    void finding(search::Finding &&f) { collector_.finding(std::move(f)); }
    void member() { collector_.member(); }
    // Fills in the element's prefix and replacement.
    void describe(search::Finding &f) const;
    std::vector<char> &buffer() { return buffer_; }

    // levels deeper while it lives.
    class Nested {
      public:
        Nested(Examiner &e, size_t levels) : e_(e), levels_(levels)
        {
            e_.depth_ += levels;
        }
        ~Nested() { e_.depth_ -= levels_; }
        Nested(const Nested &) = delete;
        Nested &operator=(const Nested &) = delete;

      private:
        Examiner &e_;
        size_t levels_;
    };

  private:
    void examine_chosen(search::Source &source, search::Chain &chain);
    void look_for_chosen(search::Source &source, search::Chain &chain);

    std::span<const Unpacker> unpackers_;
    const Prefixes &sought_;
    const Limits &limits_;
    Collector &collector_;
    std::vector<char> &buffer_;
    size_t depth_ = 0;
    const MemberFilter *filter_ = nullptr;
    bool chosen_ = true; // what is examined now, or what it lies in
    Budget budget_{UINT64_MAX};
    bool stop_told_ = false;
};

} // namespace dirwarp::tool::examine

#endif
