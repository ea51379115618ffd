// SPDX-License-Identifier: ISC
//
// member_data.cpp - a member's bytes held to its limit and to what the
// operand may expand to in all.

#include "scan/unpack/archive/members/members.hpp"

namespace dirwarp::tool::unpack {

bool MemberData::within(uint64_t total, uint64_t n)
{
    if (budget_.stopped())
        return false;
    if (total + n > most_) {
        budget_.stop(most_why_);
        return false;
    }
    if (total + n > limit_) {
        budget_.stop(examine::size_limit_message(limit_));
        return false;
    }
    return budget_.spend(n);
}

std::string MemberData::failed(const std::string &failure) const
{
    return budget_.stopped() ? budget_.why() : failure;
}

} // namespace dirwarp::tool::unpack
