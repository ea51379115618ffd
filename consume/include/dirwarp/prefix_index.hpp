// SPDX-License-Identifier: ISC
//
// prefix_index.hpp - finds, among many byte-string keys, the first-added
// one that a name begins with at a "/" boundary, in time that depends on the
// name alone: not on how many keys there are, nor on how long the keys are
// that the name does not share.
//
// The keys sit in a hash table.  A key of length L can only match a name
// whose byte L is "/" or its end, so the name is probed only at the lengths
// that keys have, in ascending order and up to the name's own length: as
// the lengths are distinct, that is never more probes than the name has
// bytes.  The hash of each probed prefix grows from the previous one, a word
// at a time, so a name is hashed once whatever the number of probes.  A
// single key is simply tried, which is faster than hashing the name.

#ifndef DIRWARP_PREFIX_INDEX_HPP
#define DIRWARP_PREFIX_INDEX_HPP

#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace prefix_map_detail {

template <typename Entry> struct prefix_index {
    struct hit {
        const Entry *entry; // nullptr when no key matched
        size_t len;         // of the key that matched
    };

    prefix_index() = default;
    prefix_index(const prefix_index &) = delete;
    prefix_index &operator=(const prefix_index &) = delete;
    ~prefix_index()
    {
        free(sizes);
        free(keys);
        free(slots);
    }

    // Adds the len bytes of key, which stay valid as long as the index,
    // standing for entry.  Of equal keys the one added first wins.  Returns
    // 0 with errno set when no storage can be had.
    int add(const char *bytes, size_t len, const Entry *entry)
    {
        if (count == keys_size && grow_keys() == 0)
            return 0;
        if (2 * (count + 1) > capacity && grow_slots() == 0)
            return 0;
        const uint64_t h = prefix_hash(bytes, len).at(len);
        size_t i = h & (capacity - 1);
        for (; slots[i] != 0; i = (i + 1) & (capacity - 1)) {
            const key &k = keys[slots[i] - 1];
            if (k.hash == h && k.len == len && equal(k.bytes, bytes, len))
                return 1;
        }
        if (note_size(len) == 0)
            return 0;
        keys[count++] = key{bytes, len, h, entry};
        slots[i] = count;
        return 1;
    }

    // The first-added key that name begins with, followed in name by "/" or
    // its end.
    hit find(const char *name, size_t name_len) const
    {
        if (count == 1)
            return only_key(name, name_len);
        hit best{nullptr, 0};
        size_t best_rank = SIZE_MAX;
        prefix_hash h(name, name_len);
        for (size_t i = 0; i < size_count && sizes[i] <= name_len; ++i) {
            const size_t len = sizes[i];
            if (len == name_len || name[len] == '/')
                probe(name, len, h.at(len), best, best_rank);
        }
        return best;
    }

  private:
    struct key {
        const char *bytes;
        size_t len;
        uint64_t hash;
        const Entry *entry;
    };

    key *keys = nullptr; // in the order added: the earlier wins
    size_t count = 0;
    size_t keys_size = 0;
    size_t *slots = nullptr; // 1 + the index of a key, or 0 for none
    size_t capacity = 0;     // a power of two, at least twice count
    size_t *sizes = nullptr; // the lengths keys have, distinct, ascending
    size_t size_count = 0;

    // memcmp, but an empty name may come without any storage.
    static bool equal(const char *a, const char *b, size_t n)
    {
        return n == 0 || memcmp(a, b, n) == 0;
    }

    static uint64_t mix(uint64_t h, uint64_t word)
    {
        h = (h ^ word) * 0x9E3779B97F4A7C15ULL;
        return h ^ (h >> 29);
    }

    static uint64_t load_word(const char *p)
    {
        uint64_t w = 0;
        memcpy(&w, p, sizeof w);
        return w;
    }

    // The n < 8 bytes at p as one word, the same wherever they stand;
    // readable says whether all 8 bytes at p may be read.
    static uint64_t tail_word(const char *p, size_t n, bool readable)
    {
        if (n == 0)
            return 0;
        if (readable && std::endian::native == std::endian::little)
            return load_word(p) & (~uint64_t{0} >> (64 - 8 * n));
        uint64_t w = 0;
        memcpy(&w, p, n);
        return w;
    }

    static uint64_t finish(uint64_t h, uint64_t tail, size_t len)
    {
        return mix(mix(h, tail), len);
    }

    // The hashes of the prefixes of a name (or a key), asked for at growing
    // lengths.
    struct prefix_hash {
        const char *name;
        size_t name_len;
        uint64_t h = 0;
        size_t done = 0; // bytes taken into h, a multiple of 8

        prefix_hash(const char *n, size_t len) : name(n), name_len(len) {}

        uint64_t at(size_t len)
        {
            for (; done + 8 <= len; done += 8)
                h = mix(h, load_word(name + done));
            return finish(
                h, tail_word(name + done, len - done, done + 8 <= name_len),
                len);
        }
    };

    // With a single key, trying it is faster than hashing the name
    // (measured).
    hit only_key(const char *name, size_t name_len) const
    {
        const key &k = keys[0];
        if (k.len <= name_len && (k.len == name_len || name[k.len] == '/') &&
            equal(k.bytes, name, k.len))
            return hit{k.entry, k.len};
        return hit{nullptr, 0};
    }

    void probe(const char *name, size_t len, uint64_t h, hit &best,
               size_t &best_rank) const
    {
        for (size_t i = h & (capacity - 1); slots[i] != 0;
             i = (i + 1) & (capacity - 1)) {
            const size_t rank = slots[i] - 1;
            const key &k = keys[rank];
            // Keys are unique, so a key that equals the prefix is the only
            // one; a mere hash collision goes on probing.
            if (k.hash == h && k.len == len && equal(k.bytes, name, len)) {
                if (rank < best_rank) {
                    best = hit{k.entry, len};
                    best_rank = rank;
                }
                return;
            }
        }
    }

    int grow_keys()
    {
        const size_t grown = keys_size == 0 ? 16 : 2 * keys_size;
        auto *bigger = static_cast<key *>(realloc(keys, grown * sizeof(key)));
        if (bigger == nullptr) {
            errno = ENOMEM;
            return 0;
        }
        keys = bigger;
        keys_size = grown;
        return 1;
    }

    int grow_slots()
    {
        const size_t grown = capacity == 0 ? 32 : 2 * capacity;
        auto *bigger = static_cast<size_t *>(calloc(grown, sizeof(size_t)));
        if (bigger == nullptr) {
            errno = ENOMEM;
            return 0;
        }
        for (size_t i = 0; i < count; ++i) {
            size_t j = keys[i].hash & (grown - 1);
            while (bigger[j] != 0)
                j = (j + 1) & (grown - 1);
            bigger[j] = i + 1;
        }
        free(slots);
        slots = bigger;
        capacity = grown;
        return 1;
    }

    // Adds len to sizes unless a key has that length already.
    int note_size(size_t len)
    {
        size_t i = size_count;
        for (; i > 0 && sizes[i - 1] > len; --i) {
        }
        if (i > 0 && sizes[i - 1] == len)
            return 1;
        auto *bigger = static_cast<size_t *>(
            realloc(sizes, (size_count + 1) * sizeof(size_t)));
        if (bigger == nullptr) {
            errno = ENOMEM;
            return 0;
        }
        sizes = bigger;
        memmove(sizes + i + 1, sizes + i, (size_count - i) * sizeof(size_t));
        sizes[i] = len;
        ++size_count;
        return 1;
    }
};

} // namespace prefix_map_detail

#endif
