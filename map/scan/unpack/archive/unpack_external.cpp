// SPDX-License-Identifier: ISC
//
// unpack_external.cpp - the error for a compression scan does not run a
// program to read.

#include "scan/unpack/archive/unpack_external.hpp"

#include "scan/examine/magic.hpp"

#include <string>

namespace dirwarp::tool::unpack {

void refuse_external(examine::Examiner &e, search::Source &source,
                     // the signature of every row of the table, which
                     // may grow the chain
                     // cppcheck-suppress constParameter
                     search::Chain &chain)
{
    const search::Peeked peeked(source, examine::head_size);
    const std::string name(examine::external_compression(peeked.head()));
    e.error(chain, name + " compression needs an external program, which "
                          "scan does not run");
}

} // namespace dirwarp::tool::unpack
