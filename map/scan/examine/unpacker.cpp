// SPDX-License-Identifier: ISC
//
// unpacker.cpp - the bid that wins: the first in the table's order.

#include "scan/examine/unpacker.hpp"

#include <algorithm>

namespace dirwarp::tool::examine {

const Unpacker *choose(std::span<const Unpacker> unpackers,
                       std::string_view head)
{
    const auto won =
        std::find_if(unpackers.begin(), unpackers.end(),
                     [&](const Unpacker &u) { return u.bids(head); });
    return won != unpackers.end() ? &*won : nullptr;
}

} // namespace dirwarp::tool::examine
