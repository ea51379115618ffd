// SPDX-License-Identifier: ISC
//
// examine.cpp - a file or member handed to the unpacker that wins the bid
// on its first bytes, else searched as plain bytes.

#include "scan/examine/examine.hpp"

#include "scan/examine/magic.hpp"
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
    const bool within_chosen = chosen_;
    if (filter_ != nullptr && chain.size() > 1) {
        if (filter_->passed_over(chain.back()))
            return;
        chosen_ = chosen_ || filter_->chosen(chain.back());
    }
    if (chosen_)
        examine_chosen(source, chain);
    else
        look_for_chosen(source, chain);
    chosen_ = within_chosen;
}

// Only the containers this scan opens have members to choose from.
void Examiner::look_for_chosen(Source &source, Chain &chain)
{
    if (!limits_.unpack)
        return;
    Peeked peeked(source, head_size);
    if (peeked.failed()) {
        error(chain, source.message());
        return;
    }
    const Unpacker *u = choose(unpackers_, peeked.head());
    if (u != nullptr && (u->bids == stream_magic || u->bids == archive_magic))
        u->examine(*this, peeked, chain);
}

void Examiner::examine_chosen(Source &source, Chain &chain)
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
