// SPDX-License-Identifier: ISC
//
// unpack_archive.cpp - containers and compressed streams through
// libarchive.  A member is a source like a file; one that is itself an
// archive is opened on top of its parent's entry, to the depth limit.

#include "scan/unpack/unpack_archive.hpp"

#include "scan/unpack/archive_reader.hpp"
#include "scan/unpack/members.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

namespace dirwarp::tool::unpack {

using examine::Examiner;
using search::Chain;
using search::Source;

namespace {

void examine_members(Examiner &e, Members &members, Chain &chain)
{
    std::string name;
    while (members.next(name)) {
        chain.push_back(std::move(name));
        e.member();
        MemberData &data = members.data();
        e.examine(data, chain);
        const bool broken = data.broken();
        const std::string late = data.skip_rest();
        if (!late.empty())
            e.error(chain, late);
        chain.pop_back();
        if (broken || !late.empty())
            return; // reported with the member's name
    }
    if (const auto &failure = members.failure())
        e.error(chain, *failure);
}

void examine_packed(Examiner &e, Source &source, Chain &chain, bool stream)
{
    ArchiveReader reader(source);
    if (std::string message; !reader.open(stream, message)) {
        e.error(chain, std::move(message));
        return;
    }
    archive *a = reader.get();
    // Streams inside streams are peeled at once, each a level: a container
    // is one more, or the single file a stream holds.
    const auto filters =
        static_cast<size_t>(std::max(archive_filter_count(a) - 1, 0));
    const size_t levels = std::max<size_t>(filters, 1);
    if (e.depth() + levels > e.limits().depth) {
        e.error(chain, "archives nested deeper than the limit of " +
                           std::to_string(e.limits().depth) + " (--max-depth)");
        return;
    }
    const Examiner::Nested nested(e, levels);
    // Only decompression is worth a thread: the members of a plain archive
    // are read as fast as they are copied.
    std::unique_ptr<Members> members;
    if (filters > 0)
        members = members_ahead(a, chain.back(), e.limits().size);
    if (!members)
        members = members_in_turn(a, chain.back(), e.limits().size);
    examine_members(e, *members, chain);
}

} // namespace

void examine_archive(Examiner &e, Source &source, Chain &chain)
{
    examine_packed(e, source, chain, false);
}

void examine_stream(Examiner &e, Source &source, Chain &chain)
{
    examine_packed(e, source, chain, true);
}

} // namespace dirwarp::tool::unpack
