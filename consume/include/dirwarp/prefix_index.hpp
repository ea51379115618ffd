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
//
// Keys that nest ("/a", "/a/b", "/a/b/c") would each be compared from the
// start, which costs the square of the depth.  So each key knows its parent,
// the longest other key that is a prefix of it at a "/" boundary; once the
// parent has matched a name, only the key's bytes past the parent are
// compared, and every byte of the name is compared a bounded number of times.

#ifndef DIRWARP_PREFIX_INDEX_HPP
#define DIRWARP_PREFIX_INDEX_HPP

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace prefix_map_detail {

// The hash of the index: mixes one word of a key into the hash so far.
struct word_hash {
    static uint64_t mix(uint64_t h, uint64_t word)
    {
        h = (h ^ word) * 0x9E3779B97F4A7C15ULL;
        return h ^ (h >> 29);
    }
};

template <typename Entry, typename Hash = word_hash> struct prefix_index {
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
        keys[count++] = key{bytes, len, h, entry, no_key};
        slots[i] = count;
        return 1;
    }

    // Finds the parent of every key, so that nested keys cost find() time
    // in the name's length alone.  Without it find() gives the same results,
    // only comparing nested keys from their start.  Returns 0 with errno set
    // when no storage can be had; the index then works as before.
    int link_nested()
    {
        auto *order = static_cast<size_t *>(malloc(count * sizeof(size_t)));
        if (order == nullptr && count > 0) {
            errno = ENOMEM;
            return 0;
        }
        for (size_t i = 0; i < count; ++i)
            order[i] = i;
        // Shorter keys first: each walk then meets parents already found.
        std::sort(order, order + count, [this](size_t a, size_t b) {
            return keys[a].len < keys[b].len;
        });
        for (size_t i = 0; i < count; ++i) {
            key &k = keys[order[i]];
            k.parent = walk(k.bytes, k.len, false).longest;
        }
        free(order);
        return 1;
    }

    // The first-added key that name begins with, followed in name by "/" or
    // its end.
    hit find(const char *name, size_t name_len) const
    {
        if (count == 1)
            return only_key(name, name_len);
        return walk(name, name_len, true).best;
    }

  private:
    static constexpr size_t no_key = SIZE_MAX;

    struct key {
        const char *bytes;
        size_t len;
        uint64_t hash;
        const Entry *entry;
        size_t parent; // the index of the key, or no_key for none or unknown
    };

    // What a walk along a name found: the first-added key that matches,
    // and the longest.
    struct found {
        hit best{nullptr, 0};
        size_t best_rank = no_key;
        size_t longest = no_key;
        size_t longest_len = 0;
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
        return Hash::mix(h, word);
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

    // Probes the prefixes of name at the lengths keys have, shortest first,
    // up to all of name (whole) or short of it.  The matching keys nest, each
    // the parent of the next.
    found walk(const char *name, size_t name_len, bool whole) const
    {
        found f;
        prefix_hash h(name, name_len);
        for (size_t i = 0; i < size_count && sizes[i] <= name_len; ++i) {
            const size_t len = sizes[i];
            if (len == name_len ? whole : name[len] == '/')
                probe(name, len, h.at(len), f);
        }
        return f;
    }

    void probe(const char *name, size_t len, uint64_t h, found &f) const
    {
        for (size_t i = h & (capacity - 1); slots[i] != 0;
             i = (i + 1) & (capacity - 1)) {
            const size_t rank = slots[i] - 1;
            const key &k = keys[rank];
            if (k.hash != h || k.len != len)
                continue;
            // The bytes the longest match so far has shown equal need no
            // compare when it is this key's parent: that holds them too.
            // With no match so far, longest_len is 0.
            const size_t from = k.parent == f.longest ? f.longest_len : 0;
            // Keys are unique, so a key that equals the prefix is the only
            // one; a mere hash collision goes on probing.
            if (equal(k.bytes + from, name + from, len - from)) {
                if (rank < f.best_rank) {
                    f.best = hit{k.entry, len};
                    f.best_rank = rank;
                }
                f.longest = rank;
                f.longest_len = len;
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
