// SPDX-License-Identifier: ISC
//
// small_map.hpp - finds, among a few byte-string keys, the first-added one
// that a name begins with at a "/" boundary, without a branch that depends
// on the name.
//
// Which key matches, if any, changes at random from one name of a stream to
// the next, so a test per key that branches on the outcome is mispredicted
// again and again.  Here every key is tested the same way: the name's first
// bytes are compared with each key's 16 at a time, the bytes that are not
// the key's masked off; a key then matches where the name has a boundary
// (a "/" or its end) at the key's length, which one word of bits tells for
// all keys at once.  Each key leaves one bit, and the lowest, the
// first-added key, wins.  Only keys of `compared` bytes or more need one
// more compare, of their rest and their boundary, when they win.
//
// find() reads up to `reach` bytes past the end of a name, whose values do
// not change its result: the caller must own them, as the slack of a buffer.

#ifndef DIRWARP_SMALL_MAP_HPP
#define DIRWARP_SMALL_MAP_HPP

#include <dirwarp/byte_mask.hpp>

#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace dirwarp::stream {

template <typename Entry> class small_map {
  public:
    // The most keys it holds: one bit each in a word, whose top bit stands
    // for no match.
    static constexpr size_t max_keys = 63;
    // Key bytes compared 16 at a time; a key this long or longer has its
    // rest and its boundary compared on its own.
    static constexpr size_t compared = 64;
    // Bytes find() may read past the end of a name.
    static constexpr size_t reach = compared;

    struct hit {
        const Entry *entry; // the no-match entry when no key matched
        size_t len;         // of the key that matched; 0 for none
    };

    // none is what find() gives for a name no key matches.
    explicit small_map(const Entry *none = nullptr)
    {
        entries[max_keys] = none;
    }
    small_map(const small_map &) = delete;
    small_map &operator=(const small_map &) = delete;
    ~small_map() { free(rows); }

    // Adds the len bytes of key, which stay valid as long as the map,
    // standing for entry.  Of equal keys the one added first wins.  Returns
    // 0 with errno set when the map is full or no storage can be had.
    int add(const char *bytes, size_t len, const Entry *entry)
    {
        if (count == max_keys) {
            errno = ENOSPC;
            return 0;
        }
        if (rows == nullptr && allocate() == 0)
            return 0;
        row &r = rows[count];
        const size_t n = len < compared ? len : compared;
        memcpy(r.bytes, bytes, n);
        const bool is_long = len >= compared;
        r.ignored = is_long ? 0 : ~uint64_t{0} << len;
        r.shift = is_long ? 0 : static_cast<unsigned>(len);
        r.is_long = is_long ? 1 : 0;
        if (is_long)
            long_keys |= uint64_t{1} << count;
        // The 16-byte pieces that hold a key byte or a boundary to test.
        const size_t pieces = is_long ? 4 : len / 16 + 1;
        if (pieces > used_pieces)
            used_pieces = pieces;
        keys[count] = bytes;
        lens[count] = len;
        entries[count] = entry;
        ++count;
        live = (uint64_t{1} << count) - 1;
        return 1;
    }

    // The first-added key that name begins with, followed in name by "/" or
    // its end.
    hit find(const char *name, size_t name_len) const
    {
        return with_finder([name, name_len](const auto &find) {
            return find(name, name_len);
        });
    }

    // Calls f with a function object that finds as find() does, made for
    // this map's number of keys and of pieces to compare: a caller's loop
    // over many names, compiled for each such object, then takes no
    // dispatch and no call per name (measured).
    template <typename F> auto with_finder(F &&f) const
    {
        // A loop over more than a few keys ends mispredicted; four keys
        // at a time it runs few enough times to be learnt (measured).
        return count <= 8 ? with_finder_in<1>(f) : with_finder_in<4>(f);
    }

    [[nodiscard]] size_t size() const { return count; }

  private:
    struct row {
        char bytes[compared]; // the key's first bytes, then zeros
        uint64_t ignored;     // bits of the bytes that are not the key's
        unsigned shift;       // the key's length, for a short key
        unsigned is_long;     // 1 for a key of compared bytes or more
    };

    static constexpr uint64_t no_match = uint64_t{1} << max_keys;

    // Rows for max_keys + 1 keys, so that keys may go four at a time;
    // those past count are tested and their bits dropped.
    row *rows = nullptr;
    size_t count = 0;
    size_t used_pieces = 0;
    uint64_t live = 0;      // a bit for each key
    uint64_t long_keys = 0; // a bit for each long key
    const char *keys[max_keys] = {};
    size_t lens[max_keys + 1] = {};
    const Entry *entries[max_keys + 1] = {};

    int allocate()
    {
        rows = static_cast<row *>(calloc(max_keys + 1, sizeof(row)));
        if (rows != nullptr)
            return 1;
        errno = ENOMEM;
        return 0;
    }

    // find() for P pieces of 16 bytes, keys G at a time.
    template <size_t P, size_t G> struct finder {
        const small_map *map;
        hit operator()(const char *name, size_t name_len) const
        {
            return map->template find_with<P, G>(name, name_len);
        }
    };

    // Keys G at a time; each number of pieces compares them without a
    // loop.
    template <size_t G, typename F> auto with_finder_in(F &f) const
    {
        switch (used_pieces) {
        case 0:
        case 1:
            return f(finder<1, G>{this});
        case 2:
            return f(finder<2, G>{this});
        case 3:
            return f(finder<3, G>{this});
        default:
            return f(finder<4, G>{this});
        }
    }

    // P pieces of 16 bytes, keys G at a time.
    template <size_t P, size_t G>
    hit find_with(const char *name, size_t name_len) const
    {
        const uint64_t bounds = boundaries<P>(name, name_len);
        uint64_t hits = 0;
        for (size_t k = 0; k < count; k += G)
            for (size_t i = k; i < k + G; ++i)
                hits |= matches<P>(rows[i], name, bounds) << i;
        hits &= live;
        if ((hits & long_keys) != 0)
            hits = confirm_long(hits, name, name_len);
        const auto k = static_cast<size_t>(std::countr_zero(hits | no_match));
        return hit{entries[k], lens[k]};
    }

    // Bit i set where a key of length i would end at a boundary of the
    // name: a "/" within the name, or its end.
    template <size_t P>
    static uint64_t boundaries(const char *name, size_t name_len)
    {
        uint64_t slashes = 0;
        for (size_t p = 0; p < P; ++p)
            slashes |= uint64_t{bytes_equal_to_16(name + 16 * p, '/')}
                       << (16 * p);
        const uint64_t within =
            name_len >= 63 ? ~uint64_t{0} : (uint64_t{2} << name_len) - 1;
        const uint64_t end = name_len < 64 ? uint64_t{1} << name_len : 0;
        return (slashes & within) | end;
    }

    // 1 when the name begins with the row's bytes and, for a short key,
    // has a boundary behind them: a value rather than a branch.
    template <size_t P>
    static uint64_t matches(const row &r, const char *name, uint64_t bounds)
    {
        uint64_t equal = r.ignored;
        for (size_t p = 0; p < P; ++p)
            equal |= uint64_t{equal_bytes_16(name + 16 * p, r.bytes + 16 * p)}
                     << (16 * p);
        const uint64_t all_equal = equal == ~uint64_t{0} ? 1 : 0;
        return all_equal & ((bounds >> r.shift) | r.is_long);
    }

    // Drops winning long keys whose rest or boundary does not match, until
    // a short key or a confirmed long one wins.
    uint64_t confirm_long(uint64_t hits, const char *name,
                          size_t name_len) const
    {
        while (hits != 0) {
            const auto k = static_cast<size_t>(std::countr_zero(hits));
            const size_t len = lens[k];
            if ((long_keys >> k & 1) == 0 ||
                (len <= name_len && (len == name_len || name[len] == '/') &&
                 memcmp(name + compared, keys[k] + compared, len - compared) ==
                     0))
                break;
            hits &= hits - 1;
        }
        return hits;
    }
};

} // namespace dirwarp::stream

#endif
