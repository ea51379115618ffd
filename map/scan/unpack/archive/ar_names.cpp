// SPDX-License-Identifier: ISC
//
// ar_names.cpp - an ar archive's member headers read as its bytes pass.

#include "scan/unpack/archive/ar_names.hpp"

#include <algorithm>
#include <string_view>

namespace dirwarp::tool::unpack {

namespace {

constexpr std::string_view ar_magic = "!<arch>\n";
constexpr size_t header_size = 60;

// The decimal number of a header's field, nullopt when it is not one.
std::optional<uint64_t> decimal(std::string_view field)
{
    uint64_t v = 0;
    size_t digits = 0;
    for (const char c : field) {
        if (c == ' ')
            break;
        // Fifteen digits at most keep v below 10^15, so the multiplication cannot overflow. "12  "
        // gives 12; an empty field or one that starts with a space has no digits and gives
        // nullopt.
        if (c < '0' || c > '9' || ++digits > 15)
            return std::nullopt;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    return digits > 0 ? std::optional(v) : std::nullopt;
}

std::string past(const char *what, uint64_t bytes)
{
    return std::string(what) + " of " + std::to_string(bytes) +
           " bytes, past the " + std::to_string(ar_names_most >> 20) +
           " MiB scan reads";
}

} // namespace

void ArNames::header_read()
{
    const std::string_view h = header_;
    // header_ holds exactly 60 bytes here, so these fixed offsets are always in range.
    const std::optional<uint64_t> size = decimal(h.substr(48, 10));
    if (!size || h.substr(58, 2) != "`\n") {
        off_ = true;
        return;
    }
    if (h.starts_with("// ") && *size > ar_names_most)
        refuse(past("ar name table", *size));
    // A "#1/" name is counted within the member's size, so skip_ below already covers it.
    if (h.starts_with("#1/"))
        if (const auto name = decimal(h.substr(3, 13));
            name && *name > ar_names_most)
            refuse(past("ar member name", *name));
    // Member data is padded to an even length: a size of 5 skips 6 bytes, a size of 4 skips 4.
    skip_ = *size + (*size & 1);
    header_.clear();
}

size_t ArNames::watch(const char *data, size_t n)
{
    size_t i = 0;
    while (i < n && !off_ && !refused()) {
        // skip_ outlives the call, so a member's data may span several blocks.
        if (skip_ > 0) {
            const uint64_t step = std::min<uint64_t>(skip_, n - i);
            i += static_cast<size_t>(step);
            skip_ -= step;
            continue;
        }
        // Where the header starts in this block, or 0 when its first bytes came with an earlier
        // call and were handed on then.
        const size_t from = i - std::min(i, header_.size());
        const size_t want =
            (magic_read_ ? header_size : ar_magic.size()) - header_.size();
        const size_t step = std::min(want, n - i);
        header_.append(data + i, step);
        i += step;
        // The block ended inside the header: header_ keeps the partial bytes for the next call.
        if (step < want)
            break;
        if (!magic_read_) {
            magic_read_ = true;
            off_ = header_ != ar_magic;
            header_.clear();
        } else {
            header_read();
            // The header that fails is not handed on.
            if (refused())
                return from;
        }
    }
    return n;
}

} // namespace dirwarp::tool::unpack
