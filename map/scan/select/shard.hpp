// SPDX-License-Identifier: ISC
//
// shard.hpp - --shard=K/N: a share of the files that depends on their
// paths alone, so that N runs on any machines, walking in any order with
// any number of threads, read each file once between them.

#ifndef DIRWARP_TOOL_SELECT_SHARD_HPP
#define DIRWARP_TOOL_SELECT_SHARD_HPP

#include <cstdint>
#include <optional>
#include <string_view>

namespace dirwarp::tool::select {

struct Shard {
    uint64_t index = 1; // K, from 1
    uint64_t count = 1; // N

    // Whether the file at path is in this shard: by a 64-bit FNV-1a hash
    // of its bytes, mixed so that names alike spread, modulo count.
    [[nodiscard]] bool holds(std::string_view path) const;
};

// K/N with 1 <= K <= N, both decimal:
//   "2/3" => {2, 3}     "0/3", "4/3", "1/0", "1", "a/b" => nothing
std::optional<Shard> shard_named(std::string_view text);

// The shard, from 1 to count, that path falls in.
uint64_t shard_of(std::string_view path, uint64_t count);

} // namespace dirwarp::tool::select

#endif
