// SPDX-License-Identifier: ISC
//
// members.hpp - the members of an open archive one after another, however
// they are read: in the examining thread or ahead of it.

#ifndef DIRWARP_TOOL_SCAN_UNPACK_ARCHIVE_MEMBERS_MEMBERS_HPP
#define DIRWARP_TOOL_SCAN_UNPACK_ARCHIVE_MEMBERS_MEMBERS_HPP

#include "scan/examine/examine.hpp"
#include "scan/unpack/archive/archive_entries.hpp"
#include "search/source.hpp"

#include <archive.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace dirwarp::tool::unpack {

// The data of the member last named, as much of it as the limit and the
// operand's budget allow; a read past either fails, and stops the
// examination of the operand there.
class MemberData : public search::Source {
  public:
    // Whether the archive failed within the member's data, so that no
    // member after it can be read.
    [[nodiscard]] virtual bool broken() const = 0;
    // Passes over what the examination left of the member: empty, or why
    // its data failed there (a failure met by a read was told already).
    virtual std::string skip_rest() = 0;
    // Reads up to limit bytes from now on: none past the limit when the
    // member is an archive whose own members are held to it.
    void set_limit(uint64_t limit) { limit_ = limit; }
    // Holds the data to most bytes, whatever the limit, a read past them
    // failing for why: a decoder whose dictionary is larger touches no
    // more of it than it has decoded.
    void hold_to(uint64_t most, std::string why)
    {
        most_ = most;
        most_why_ = std::move(why);
    }

  protected:
    MemberData(uint64_t limit, examine::Budget &budget)
        : limit_(limit), budget_(budget)
    {
    }
    ~MemberData() = default;
    // Whether n bytes more, total in all, are within the limit and the
    // budget; false after stopping the examination.
    bool within(uint64_t total, uint64_t n);
    // How many of n bytes more, total in all, to hand on: the bytes
    // within the limit first, so that the read past it (the next) fails
    // only where the data passes it, and a decoder above decodes what
    // lies before.
    [[nodiscard]] uint64_t handed(uint64_t total, uint64_t n) const
    {
        const uint64_t limit = std::min(limit_, most_);
        return total < limit && n > limit - total ? limit - total : n;
    }
    // Why a read failed: the limit or budget that stopped it, or failure.
    [[nodiscard]] std::string failed(const std::string &failure) const;
    uint64_t limit_;
    examine::Budget &budget_;
    uint64_t most_ = UINT64_MAX;
    std::string most_why_;
};

class Members {
  public:
    virtual ~Members() = default;
    // The next member with data of its own: true with its name, false at
    // the end of the archive or after its failure, which failure() says.
    virtual bool next(std::string &name) = 0;
    // The data of the member next() named.
    virtual MemberData &data() = 0;
    // Whether it has data (else only a link), and its link.
    [[nodiscard]] bool has_data() const { return has_data_; }
    [[nodiscard]] const Said &said() const { return said_; }
    [[nodiscard]] const std::optional<std::string> &failure() const
    {
        return failure_;
    }

    Members(const Members &) = delete;
    Members &operator=(const Members &) = delete;

  protected:
    Members() = default;
    std::optional<std::string> failure_;
    bool has_data_ = true;
    Said said_;
};

// The members of a, open and at its start, which container names (the
// single file of a compressed stream is named for it); limit bytes of
// each at most, all counted against budget.  Read by the thread that
// examines them.
std::unique_ptr<Members> members_in_turn(archive *a, std::string container,
                                         uint64_t limit,
                                         examine::Budget &budget);

// The same read ahead, by a thread of their own; none when no thread could
// be started.  a is the reader's alone until the members are destroyed.
std::unique_ptr<Members> members_ahead(archive *a, std::string container,
                                       uint64_t limit, examine::Budget &budget);

} // namespace dirwarp::tool::unpack

#endif
