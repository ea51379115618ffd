// SPDX-License-Identifier: ISC
//
// examine.hpp - a file or member opened as what its content is (an ELF
// file, an archive, a compressed stream, or bytes), recursively, and
// searched; what is found and what cannot be read handed to a collector.

#ifndef DIRWARP_TOOL_SCAN_EXAMINE_EXAMINE_HPP
#define DIRWARP_TOOL_SCAN_EXAMINE_EXAMINE_HPP

#include "search/finding.hpp"
#include "search/occurrences.hpp"
#include "search/source.hpp"

#include <cstdint>
#include <optional>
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
};

class Collector {
  public:
    virtual void finding(search::Finding &&f) = 0;
    virtual void error(search::ScanError &&e) = 0;
    // A member was opened.
    virtual void member() = 0;

  protected:
    Collector() = default;
    Collector(const Collector &) = default;
    Collector &operator=(const Collector &) = default;
    ~Collector() = default;
};

class Examiner {
  public:
    // buffer is the block of the searches, kept by the caller from one
    // file to the next: made anew for each small file, it would cost more
    // than the search.
    Examiner(const Prefixes &sought, const Limits &limits, Collector &collector,
             std::vector<char> &buffer)
        : sought_(sought), limits_(limits), collector_(collector),
          buffer_(buffer)
    {
    }

    // Examines what source holds, which chain names: a file as named, or
    // a member within it.
    void examine(search::Source &source, search::Chain &chain);

    // For the unpackers.
    [[nodiscard]] const Prefixes &sought() const { return sought_; }
    [[nodiscard]] const Limits &limits() const { return limits_; }
    [[nodiscard]] size_t depth() const { return depth_; }
    void error(const search::Chain &chain, std::string message);
    void finding(search::Finding &&f) { collector_.finding(std::move(f)); }
    void member() { collector_.member(); }
    // Fills in the element's prefix and replacement.
    void describe(search::Finding &f) const;
    std::vector<char> &buffer() { return buffer_; }
    // Searches source as bytes: text by line and column, else by offset.
    void search_bytes(search::Source &source, const search::Chain &chain);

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
    const Prefixes &sought_;
    const Limits &limits_;
    Collector &collector_;
    std::vector<char> &buffer_;
    size_t depth_ = 0;
};

} // namespace dirwarp::tool::examine

#endif
