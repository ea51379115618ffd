// SPDX-License-Identifier: ISC
//
// unpacker.hpp - one row of the table of what scan opens: a name, a bid on
// the first bytes and the function that examines what wins the bid.

#ifndef DIRWARP_TOOL_SCAN_EXAMINE_UNPACKER_HPP
#define DIRWARP_TOOL_SCAN_EXAMINE_UNPACKER_HPP

#include "search/finding.hpp"
#include "search/source.hpp"

#include <cstddef>
#include <span>
#include <string_view>

namespace dirwarp::tool::examine {

class Examiner;

// The first bytes a bid is shown, when there are that many.
constexpr size_t head_size = 512;

struct Unpacker {
    std::string_view name;
    // Whether the content that begins with head is this unpacker's: told by
    // the bytes, never by a name.  head is shorter than head_size only
    // when the content is.
    bool (*bids)(std::string_view head);
    // Examines the whole content from its start, head included, which
    // chain names.
    void (*examine)(Examiner &e, search::Source &source, search::Chain &chain);
};

// The first row of unpackers that bids on head, or none: the order of the
// table decides between two that would both bid.
//   choose({elf, gzip}, "\x7f" "ELF\2\1...") => &elf
//   choose({elf, gzip}, "hello")           => nullptr
const Unpacker *choose(std::span<const Unpacker> unpackers,
                       std::string_view head);

} // namespace dirwarp::tool::examine

#endif
