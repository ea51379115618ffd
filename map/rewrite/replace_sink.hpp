// SPDX-License-Identifier: ISC
//
// replace_sink.hpp - what rewrite hands a search: a count of the
// occurrences, or the input with each one replaced, written to a
// descriptor.

#ifndef DIRWARP_TOOL_REWRITE_REPLACE_SINK_HPP
#define DIRWARP_TOOL_REWRITE_REPLACE_SINK_HPP

#include "search/search.hpp"

#include <dirwarp/map.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dirwarp::tool::rewrite {

// The replacement prefix of each element, from 1.
std::vector<std::string_view> replacements(const dirwarp::map &map);

// How many occurrences, and whether a NUL byte was read.
class Count final : public search::Sink {
  public:
    void read(std::string_view bytes) override;
    void plain(std::string_view /*bytes*/) override {}
    void found(std::string_view /*bytes*/, size_t /*element*/) override
    {
        ++occurrences;
    }

    size_t occurrences = 0;
    bool nul = false;
};

// The input with every occurrence replaced, to a descriptor in large
// blocks, counted as Count counts.  The first failed write stops the
// search; its errno is kept.
class Replace final : public search::Sink {
  public:
    Replace(const std::vector<std::string_view> &r, int fd)
        : replacement_(r), fd_(fd)
    {
    }

    void read(std::string_view bytes) override { count.read(bytes); }
    void plain(std::string_view bytes) override { put(bytes); }
    void found(std::string_view bytes, size_t element) override
    {
        count.found(bytes, element);
        put(replacement_[element]);
    }
    [[nodiscard]] bool stopped() const override { return error_ != 0; }

    // Writes out what is held; the errno of the first failed write, or 0.
    int flush();

    Count count;

  private:
    void put(std::string_view bytes);

    const std::vector<std::string_view> &replacement_;
    int fd_;
    int error_ = 0;
    std::string held_;
};

} // namespace dirwarp::tool::rewrite

#endif
