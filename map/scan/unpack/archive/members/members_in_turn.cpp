// SPDX-License-Identifier: ISC
//
// members_in_turn.cpp - each member's data read from libarchive as it is
// searched, counted against the size limit: libarchive does not guard
// against decompression bombs.

#include "scan/unpack/archive/members/members.hpp"

#include "scan/examine/examine.hpp"
#include "scan/unpack/archive/archive_entries.hpp"
#include "scan/unpack/archive/archive_reader.hpp"
#include "scan/unpack/archive/members/data_blocks.hpp"

#include <algorithm>
#include <utility>

namespace dirwarp::tool::unpack {

namespace {

class Member final : public MemberData {
  public:
    Member(archive *a, uint64_t limit, examine::Budget &budget)
        : MemberData(limit, budget), a_(a), blocks_(a)
    {
    }

    ssize_t read(char *data, size_t size) override
    {
        if (budget_.stopped())
            return -1;
        // One byte past the limit tells a member of just the limit's size
        // from one that goes on.
        const uint64_t room = limit_ - std::min(limit_, total_) + 1;
        const la_ssize_t n = blocks_.read(data, std::min<uint64_t>(size, room));
        if (n < 0) {
            broken_ = true;
            return -1;
        }
        const uint64_t given = handed(total_, static_cast<uint64_t>(n));
        if (!within(total_, given))
            return -1;
        total_ += given;
        return static_cast<ssize_t>(given);
    }

    [[nodiscard]] std::string message() const override
    {
        return failed(archive_failure(a_));
    }

    [[nodiscard]] bool broken() const override { return broken_; }

    // libarchive passes over the rest itself on the way to the next
    // header, where a failure is the archive's.
    std::string skip_rest() override { return {}; }

  private:
    archive *a_;
    DataBlocks blocks_;
    uint64_t total_ = 0;
    bool broken_ = false;
};

class InTurn final : public Members {
  public:
    InTurn(archive *a, std::string container, uint64_t limit,
           examine::Budget &budget)
        : a_(a), container_(std::move(container)), limit_(limit),
          budget_(budget)
    {
    }

    bool next(std::string &name) override
    {
        if (budget_.stopped() ||
            !next_member(a_, container_, name, said_, has_data_, failure_))
            return false;
        member_.emplace(a_, limit_, budget_);
        return true;
    }

    MemberData &data() override { return *member_; }

  private:
    archive *a_;
    std::string container_;
    uint64_t limit_;
    examine::Budget &budget_;
    std::optional<Member> member_;
};

} // namespace

std::unique_ptr<Members> members_in_turn(archive *a, std::string container,
                                         uint64_t limit,
                                         examine::Budget &budget)
{
    return std::make_unique<InTurn>(a, std::move(container), limit, budget);
}

} // namespace dirwarp::tool::unpack
