// SPDX-License-Identifier: ISC
//
// compact_index.hpp - the keys of a large map in a table of small slots,
// each pointing at one record that holds the key and its replacement, so
// that a name under one of them costs two cache misses: its slot and its
// record.
//
// A slot is one word: a tag of the key's hash, its length and where its
// record stands.  A name is probed at the lengths keys have where it has a
// boundary (a "/" or its end), shortest first; a slot whose tag or length
// differs is passed over without a look at its record.  Most keys of a
// large map stand alone: no other key is a prefix of them at a boundary,
// nor they of another.  A name that matches such a key matches no other,
// so the first hit is the answer.  A key that nests with another is
// marked, and a name that hits one is left to the full index, which
// follows the chain of nested keys; so is every name when a key is longer
// than longest_key.
//
// find() reads up to 8 bytes past the end of a name, whose values do not
// change its result.

#ifndef DIRWARP_COMPACT_INDEX_HPP
#define DIRWARP_COMPACT_INDEX_HPP

#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace dirwarp::stream {

// What a rewritten name starts with instead of its key.
struct stream_row {
    const char *replacement; // with readable bytes behind it
    size_t len;
};

class compact_index {
  public:
    // A key and its replacement, one after the other behind the header.
    struct record {
        stream_row row; // the replacement, in this record
        uint32_t rank;  // of the rule
        uint16_t key_len;
        uint8_t nested; // 1 when another key nests with this one
        uint8_t pad;
    };

    // What find() tells: the record hit, or none, or that the name must
    // go to the full index.
    struct hit {
        const record *rec; // nullptr: no key matches
        bool ask_index;    // the name hit a nested key
    };

    compact_index() = default;
    compact_index(const compact_index &) = delete;
    compact_index &operator=(const compact_index &) = delete;
    ~compact_index()
    {
        free(slots);
        free(arena);
        free(sizes);
    }

    // Takes the keys and replacements in rank order, the first of equal
    // keys winning.  Returns 0 with errno set when no storage can be had,
    // and false in *usable when a key is longer than longest_key.
    template <typename Rules> int build(const Rules &rules, bool *usable)
    {
        *usable = false;
        size_t bytes = sizeof(record); // nothing at offset 0
        for (const auto &r : rules) {
            if (r.key.size() > longest_key)
                return 1;
            bytes +=
                round_up(sizeof(record) + r.key.size() + r.replacement.size());
        }
        if (bytes > UINT32_MAX)
            return 1;
        capacity = 16;
        while (capacity < 2 * rules.size())
            capacity *= 2;
        slots = static_cast<uint64_t *>(calloc(capacity, sizeof(uint64_t)));
        arena = static_cast<char *>(calloc(bytes + slack_bytes, 1));
        sizes = static_cast<uint32_t *>(
            malloc((rules.size() + 1) * sizeof(uint32_t)));
        if (slots == nullptr || arena == nullptr || sizes == nullptr) {
            errno = ENOMEM;
            return 0;
        }
        size_t at = sizeof(record);
        uint32_t rank = 0;
        for (const auto &r : rules) {
            const std::string_view key = r.key;
            const uint64_t h = hash_of(key.data(), key.size());
            if (find_key(key.data(), key.size(), h) == nullptr) {
                at = add(key, r.replacement, rank, at, h);
                note_size(key.size());
            }
            ++rank;
        }
        arena_used = at;
        mark_nested();
        *usable = true;
        return 1;
    }

    // The key name begins with at a boundary, if it is one that stands
    // alone.
    [[nodiscard]] hit find(const char *name, size_t name_len) const
    {
        uint64_t h = 0;
        size_t done = 0;
        for (size_t i = 0; i < size_count; ++i) {
            const size_t len = sizes[i];
            if (len > name_len)
                break;
            if (len < name_len && name[len] != '/')
                continue;
            for (; done + 8 <= len; done += 8)
                h = mix(h, load_word(name + done));
            const uint64_t full =
                finish(h, name_tail(name + done, len - done), len);
            if (const record *rec = find_key(name, len, full)) {
                return {rec, rec->nested != 0};
            }
        }
        return {nullptr, false};
    }

    // Whether a key nests with another.
    [[nodiscard]] bool has_nested() const { return any_nested; }

    // The rank of a row that find() gave.
    static size_t rank_of(const stream_row *row)
    {
        return reinterpret_cast<const record *>(row)->rank;
    }

  private:
    // Keys longer than this are left to the full index: such a map's
    // names are long too, and copying its keys would cost more than it
    // saves (5,000 nested keys of up to 10,000 bytes: 60 ms more to build
    // the map, measured).
    static constexpr size_t longest_key = 1024;

    // Behind the last record, for copies that read past a replacement.
    static constexpr size_t slack_bytes = 256;

    uint64_t *slots = nullptr; // tag 16 bits, length 16, offset 32
    size_t capacity = 0;       // a power of two
    char *arena = nullptr;
    uint32_t *sizes = nullptr; // the keys' lengths, distinct, ascending
    size_t size_count = 0;
    size_t arena_used = 0; // past the last record
    // Which lengths up to longest_key keys have, a bit each.
    uint64_t lengths[longest_key / 64 + 1] = {};
    bool any_nested = false;

    static size_t round_up(size_t n) { return (n + 7) & ~size_t{7}; }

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
    // The n < 8 bytes at p as one word; the 8 bytes at p are readable.
    static uint64_t tail_word(const char *p, size_t n)
    {
        if (n == 0)
            return 0;
        uint64_t w = 0;
        memcpy(&w, p, n);
        return w;
    }
    // The same for a name, whose 8 bytes at p may all be read.
    static uint64_t name_tail(const char *p, size_t n)
    {
        if constexpr (std::endian::native == std::endian::little)
            return n == 0 ? 0 : load_word(p) & (~uint64_t{0} >> (64 - 8 * n));
        else
            return tail_word(p, n);
    }
    static uint64_t finish(uint64_t h, uint64_t tail, size_t len)
    {
        return mix(mix(h, tail), len);
    }
    static uint64_t hash_of(const char *key, size_t len)
    {
        uint64_t h = 0;
        size_t done = 0;
        for (; done + 8 <= len; done += 8)
            h = mix(h, load_word(key + done));
        return finish(h, tail_word(key + done, len - done), len);
    }

    static uint64_t slot_of(uint64_t h, size_t len, size_t offset)
    {
        return (h >> 48) << 48 | uint64_t{len} << 32 | offset;
    }

    [[nodiscard]] const char *key_of(const record *rec) const
    {
        return reinterpret_cast<const char *>(rec) + sizeof(record);
    }

    [[nodiscard]] const record *find_key(const char *key, size_t len,
                                         uint64_t h) const
    {
        const uint64_t want = slot_of(h, len, 0);
        for (size_t i = h & (capacity - 1); slots[i] != 0;
             i = (i + 1) & (capacity - 1)) {
            const uint64_t s = slots[i];
            if ((s & ~uint64_t{UINT32_MAX}) != want)
                continue;
            const auto *rec =
                reinterpret_cast<const record *>(arena + (s & UINT32_MAX));
            if (len == 0 || memcmp(key_of(rec), key, len) == 0)
                return rec;
        }
        return nullptr;
    }

    size_t add(std::string_view key, std::string_view with, uint32_t rank,
               size_t at, uint64_t h)
    {
        auto *rec = reinterpret_cast<record *>(arena + at);
        char *bytes = arena + at + sizeof(record);
        if (!key.empty())
            memcpy(bytes, key.data(), key.size());
        if (!with.empty())
            memcpy(bytes + key.size(), with.data(), with.size());
        rec->row = stream_row{bytes + key.size(), with.size()};
        rec->rank = rank;
        rec->key_len = static_cast<uint16_t>(key.size());
        rec->nested = 0;
        size_t i = h & (capacity - 1);
        while (slots[i] != 0)
            i = (i + 1) & (capacity - 1);
        slots[i] = slot_of(h, key.size(), at);
        return at + round_up(sizeof(record) + key.size() + with.size());
    }

    void note_size(size_t len)
    {
        lengths[len / 64] |= uint64_t{1} << (len % 64);
        size_t i = size_count;
        for (; i > 0 && sizes[i - 1] > len; --i) {
        }
        if (i > 0 && sizes[i - 1] == len)
            return;
        memmove(sizes + i + 1, sizes + i, (size_count - i) * sizeof(uint32_t));
        sizes[i] = static_cast<uint32_t>(len);
        ++size_count;
    }

    // Whether a slot holds a key of this length and hash tag.  A slot of
    // another key that shares both is taken for one: a key marked nested
    // by mistake only sends its names to the full index.
    [[nodiscard]] record *may_be_key(size_t len, uint64_t h) const
    {
        const uint64_t want = slot_of(h, len, 0);
        for (size_t i = h & (capacity - 1); slots[i] != 0;
             i = (i + 1) & (capacity - 1))
            if ((slots[i] & ~uint64_t{UINT32_MAX}) == want)
                return reinterpret_cast<record *>(arena +
                                                  (slots[i] & UINT32_MAX));
        return nullptr;
    }

    [[nodiscard]] bool some_key_of(size_t len) const
    {
        return (lengths[len / 64] >> (len % 64) & 1) != 0;
    }

    // Marks each key that another key is a prefix of at a "/" of it, and
    // that other key.  The prefixes' hashes grow from one "/" to the next
    // and their bytes are not compared, so that deeply nested keys cost
    // time in their length, not its square; a prefix of a length no key
    // has is not looked for.  The records are gone through in the order
    // they stand.  The bytes of a key are followed by others in the arena,
    // so a word may be read past a prefix.
    void mark_nested()
    {
        for (size_t at = sizeof(record); at < arena_used;) {
            auto *rec = reinterpret_cast<record *>(arena + at);
            at += round_up(sizeof(record) + rec->key_len + rec->row.len);
            const char *key = key_of(rec);
            uint64_t h = 0;
            size_t done = 0;
            const char *const key_end = key + rec->key_len;
            for (const char *slash = key; slash < key_end; ++slash) {
                slash = static_cast<const char *>(
                    memchr(slash, '/', static_cast<size_t>(key_end - slash)));
                if (slash == nullptr)
                    break;
                const auto b = static_cast<size_t>(slash - key);
                if (!some_key_of(b))
                    continue;
                for (; done + 8 <= b; done += 8)
                    h = mix(h, load_word(key + done));
                record *parent = may_be_key(
                    b, finish(h, name_tail(key + done, b - done), b));
                if (parent != nullptr) {
                    parent->nested = 1;
                    rec->nested = 1;
                    any_nested = true;
                }
            }
        }
    }
};

} // namespace dirwarp::stream

#endif
