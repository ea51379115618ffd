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
// start, which costs the square of the depth.  So each key learns its
// parent, the longest other key that is a prefix of it at a "/" boundary:
// the keys a name matches then form a chain, each the parent of the next.
// A name is followed down that chain: once a key has matched, only its
// children can match further, and only their bytes past it are compared.
// A key with more than one child has the lengths its children may have
// probed.  Keys with one child each form a path, which a name follows in
// one go: how far it agrees with the path's deepest key tells which of the
// path's keys it matches, and a search over their lengths which is the
// longest.  Every byte of a name is then compared a bounded number of times
// however the keys nest.

#ifndef DIRWARP_PREFIX_INDEX_HPP
#define DIRWARP_PREFIX_INDEX_HPP

#include <dirwarp/byte_mask.hpp>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace dirwarp::stream {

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
        free(path);
        free(path_best);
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
        keys[count++] = key{bytes, len, h, entry, no_key, 0, no_key, 0, 0};
        slots[i] = count;
        linked = false;
        paths_ready = false;
        return 1;
    }

    // Finds the parent and the children of every key, so that nested keys
    // cost find() time in the name's length alone.  Without it find() gives
    // the same results, comparing each key from its start.  Returns 0 with
    // errno set when no storage can be had; the index then works as before.
    int link_nested()
    {
        if (count == 0)
            return 1;
        auto *order = static_cast<size_t *>(malloc(count * sizeof(size_t)));
        if (order == nullptr) {
            errno = ENOMEM;
            return 0;
        }
        for (size_t i = 0; i < count; ++i) {
            order[i] = i;
            keys[i].child_count = 0;
        }
        root_count = 0;
        paths_ready = false;
        // Shorter keys first: each key's walk down the chain of its own
        // prefixes then meets only keys linked already, which are all the
        // keys that can be its prefixes.
        std::sort(order, order + count, [this](size_t a, size_t b) {
            return keys[a].len < keys[b].len;
        });
        linked = true;
        for (size_t i = 0; i < count; ++i) {
            const size_t k = order[i];
            const size_t parent =
                descend(keys[k].bytes, keys[k].len, false).longest;
            keys[k].parent = parent;
            size_t &children =
                parent == no_key ? root_count : keys[parent].child_count;
            size_t &only =
                parent == no_key ? only_root : keys[parent].only_child;
            ++children;
            only = k;
        }
        free(order);
        return find_paths();
    }

    // The first-added key that name begins with, followed in name by "/" or
    // its end.
    hit find(const char *name, size_t name_len) const
    {
        if (count == 1)
            return only_key(name, name_len);
        return (linked ? descend(name, name_len, true)
                       : walk(name, name_len, true))
            .best;
    }

  private:
    static constexpr size_t no_key = SIZE_MAX;

    struct key {
        const char *bytes;
        size_t len;
        uint64_t hash;
        const Entry *entry;
        size_t parent;      // the index of the key, or no_key for none
        size_t child_count; // keys whose parent this is
        size_t only_child;  // the last of them linked
        size_t path_pos;    // where in path the key stands
        size_t path_end;    // where in path its path's deepest key stands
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
    bool linked = false;   // whether parents and children are known
    size_t root_count = 0; // keys without a parent
    size_t only_root = no_key;
    // The paths one after the other, each from its first key down; and for
    // each place the first-added key from the path's first key to there.
    size_t *path = nullptr;
    size_t *path_best = nullptr;
    bool paths_ready = false;

    // memcmp, but an empty name may come without any storage, and the few
    // bytes a nested key adds to its parent are compared in place.
    static bool equal(const char *a, const char *b, size_t n)
    {
        if (n > 16)
            return memcmp(a, b, n) == 0;
        for (size_t i = 0; i < n; ++i)
            if (a[i] != b[i])
                return false;
        return true;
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

    // Whether a prefix of name of len bytes ends at a boundary: a "/", or
    // the end of name when all of it may match (whole).
    static bool at_boundary(const char *name, size_t name_len, size_t len,
                            bool whole)
    {
        return len < name_len ? name[len] == '/' : len == name_len && whole;
    }

    // Takes a matching key as the longest match so far.
    void note(found &f, size_t rank) const
    {
        if (rank < f.best_rank) {
            f.best = hit{keys[rank].entry, keys[rank].len};
            f.best_rank = rank;
        }
        f.longest = rank;
        f.longest_len = keys[rank].len;
    }

    // Follows name down the chain of keys it matches, in a linked index,
    // up to all of name (whole) or short of it.
    found descend(const char *name, size_t name_len, bool whole) const
    {
        found f;
        prefix_hash h(name, name_len);
        size_t next_size = 0; // of the lengths not yet probed
        for (;;) {
            const bool root = f.longest == no_key;
            const size_t children =
                root ? root_count : keys[f.longest].child_count;
            if (children == 0)
                return f;
            if (children == 1 && !root && paths_ready) {
                if (!follow_path(name, name_len, whole, f))
                    return f;
                continue;
            }
            const size_t next =
                children == 1
                    ? try_child(name, name_len, whole,
                                root ? only_root : keys[f.longest].only_child,
                                f)
                    : probe_children(name, name_len, whole, h, next_size, f);
            if (next == no_key)
                return f;
            note(f, next);
        }
    }

    // Takes the keys name matches on the path that the longest match so
    // far begins.  Returns whether name matches all of them, so that the
    // deepest one's children may match too.
    bool follow_path(const char *name, size_t name_len, bool whole,
                     found &f) const
    {
        const size_t pos = keys[f.longest].path_pos;
        const size_t end = keys[f.longest].path_end;
        const key &deep = keys[path[end]];
        const size_t from = f.longest_len;
        const size_t limit = name_len < deep.len ? name_len : deep.len;
        const size_t agreed =
            from + common_prefix(name + from, deep.bytes + from, limit - from);
        // The keys of the path are prefixes of the deepest one at "/"
        // boundaries: those shorter than agreed match, one of length
        // agreed if name has a boundary there.
        size_t lo = pos;
        size_t hi = end;
        while (lo < hi) {
            const size_t mid = lo + (hi - lo + 1) / 2;
            if (keys[path[mid]].len <= agreed)
                lo = mid;
            else
                hi = mid - 1;
        }
        if (lo > pos && keys[path[lo]].len == agreed &&
            !at_boundary(name, name_len, agreed, whole))
            --lo;
        if (lo == pos)
            return false;
        const size_t best = path_best[lo];
        if (best < f.best_rank) {
            f.best = hit{keys[best].entry, keys[best].len};
            f.best_rank = best;
        }
        f.longest = path[lo];
        f.longest_len = keys[path[lo]].len;
        return lo == end;
    }

    // How many bytes a and b, both n bytes long, agree on from the start:
    // 16 at a time, then one at a time.
    static size_t common_prefix(const char *a, const char *b, size_t n)
    {
        size_t i = 0;
        for (; i + 16 <= n; i += 16) {
            const uint32_t same = equal_bytes_16(a + i, b + i);
            if (same != 0xFFFF)
                return i + static_cast<size_t>(std::countr_one(same));
        }
        for (; i < n && a[i] == b[i]; ++i) {
        }
        return i;
    }

    // Lays out the paths: each key begins one unless it is the only child
    // of its parent.  Returns 0 with errno set when no storage can be had.
    int find_paths()
    {
        free(path);
        free(path_best);
        path = nullptr;
        path_best = nullptr;
        if (count == 0)
            return 1;
        path = static_cast<size_t *>(malloc(count * sizeof(size_t)));
        path_best = static_cast<size_t *>(malloc(count * sizeof(size_t)));
        if (path == nullptr || path_best == nullptr) {
            errno = ENOMEM;
            return 0;
        }
        size_t at = 0;
        for (size_t k = 0; k < count; ++k) {
            const size_t parent = keys[k].parent;
            if (parent != no_key && keys[parent].child_count == 1)
                continue;
            const size_t start = at;
            size_t best = no_key;
            for (size_t c = k;; c = keys[c].only_child) {
                best = c < best ? c : best;
                path[at] = c;
                path_best[at] = best;
                keys[c].path_pos = at++;
                if (keys[c].child_count != 1)
                    break;
            }
            for (size_t i = start; i < at; ++i)
                keys[path[i]].path_end = at - 1;
        }
        paths_ready = true;
        return 1;
    }

    // The key k, if it matches name past the longest match so far.
    size_t try_child(const char *name, size_t name_len, bool whole, size_t k,
                     const found &f) const
    {
        const key &c = keys[k];
        const size_t from = f.longest_len;
        return at_boundary(name, name_len, c.len, whole) &&
                       equal(c.bytes + from, name + from, c.len - from)
                   ? k
                   : no_key;
    }

    // The child of the longest match so far that name matches, found by
    // probing the lengths past it where name has a boundary.
    size_t probe_children(const char *name, size_t name_len, bool whole,
                          prefix_hash &h, size_t &next_size,
                          const found &f) const
    {
        for (; next_size < size_count && sizes[next_size] <= name_len;
             ++next_size) {
            const size_t len = sizes[next_size];
            // Children are longer than their parent; a root may be empty.
            if ((f.longest != no_key && len <= f.longest_len) ||
                !at_boundary(name, name_len, len, whole))
                continue;
            const uint64_t hash = h.at(len);
            for (size_t i = hash & (capacity - 1); slots[i] != 0;
                 i = (i + 1) & (capacity - 1)) {
                const size_t rank = slots[i] - 1;
                const key &k = keys[rank];
                if (k.hash == hash && k.len == len && k.parent == f.longest &&
                    equal(k.bytes + f.longest_len, name + f.longest_len,
                          len - f.longest_len)) {
                    ++next_size;
                    return rank;
                }
            }
        }
        return no_key;
    }

    // Probes the prefixes of name at the lengths keys have, shortest first,
    // up to all of name (whole) or short of it, in an index not linked: each
    // key that may match is compared whole.
    found walk(const char *name, size_t name_len, bool whole) const
    {
        found f;
        prefix_hash h(name, name_len);
        for (size_t i = 0; i < size_count && sizes[i] <= name_len; ++i) {
            const size_t len = sizes[i];
            if (at_boundary(name, name_len, len, whole))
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
            // Keys are unique, so a key that equals the prefix is the only
            // one; a mere hash collision goes on probing.
            if (k.hash == h && k.len == len && equal(k.bytes, name, len)) {
                note(f, rank);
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

} // namespace dirwarp::stream

#endif
