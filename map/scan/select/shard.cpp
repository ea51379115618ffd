// SPDX-License-Identifier: ISC
//
// shard.cpp - a file's shard from its path.

#include "scan/select/shard.hpp"

#include <charconv>
#include <system_error>

namespace dirwarp::tool::select {

namespace {

std::optional<uint64_t> number(std::string_view text)
{
    uint64_t n = 0;
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return n;
}

} // namespace

uint64_t shard_of(std::string_view path, uint64_t count)
{
    // FNV-1a: fixed constants, so a path has the same shard on every
    // machine and in every release.
    uint64_t h = 0xcbf29ce484222325U;
    for (const char c : path) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3U;
    }
    // The last bytes of FNV-1a move the low bits little: paths that differ
    // only there ("a1.deb", "a2.deb") would keep to a few shards for a
    // count with small factors.  The finaliser of MurmurHash3 mixes them.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdU;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53U;
    h ^= h >> 33;
    return h % count + 1;
}

bool Shard::holds(std::string_view path) const
{
    return count <= 1 || shard_of(path, count) == index;
}

std::optional<Shard> shard_named(std::string_view text)
{
    const size_t slash = text.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    const auto k = number(text.substr(0, slash));
    const auto n = number(text.substr(slash + 1));
    if (!k || !n || *k < 1 || *k > *n)
        return std::nullopt;
    return Shard{*k, *n};
}

} // namespace dirwarp::tool::select
