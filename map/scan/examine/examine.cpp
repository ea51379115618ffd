// SPDX-License-Identifier: ISC
//
// examine.cpp - a file or member handed to the unpacker that wins the bid
// on its first bytes, else searched as plain bytes.

#include "scan/examine/examine.hpp"

#include "scan/examine/plain_bytes.hpp"

#include <string>
#include <utility>

namespace dirwarp::tool::examine {

using search::Chain;
using search::Finding;
using search::Peeked;
using search::ScanError;
using search::Source;

std::string size_limit_message(uint64_t limit)
{
    return "expands past the size limit of " + std::to_string(limit) +
           " bytes (--max-size)";
}

void Examiner::error(const Chain &chain, std::string message)
{
    collector_.error(ScanError{chain, std::move(message)});
}

void Examiner::describe(Finding &f) const
{
    f.prefix = sought_.prefix.at(f.element);
    f.replacement = sought_.replacement.at(f.element);
    if (!sought_.numbered)
        f.element = 0;
}

void Examiner::examine(Source &source, Chain &chain)
{
    if (!limits_.unpack) {
        search_bytes(*this, source, chain);
        return;
    }
    Peeked peeked(source, head_size);
    if (peeked.failed()) {
        error(chain, source.message());
        return;
    }
    if (const Unpacker *u = choose(unpackers_, peeked.head()); u != nullptr) {
        u->examine(*this, peeked, chain);
        return;
    }
    search_bytes(*this, peeked, chain);
}

} // namespace dirwarp::tool::examine
