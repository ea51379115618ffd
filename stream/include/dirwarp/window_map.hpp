// SPDX-License-Identifier: ISC
//
// window_map.hpp - names rewritten in one pass over the bytes at their
// start, for a map of a few short keys.
//
// Most names of a build are short, and most maps hold a few keys of a few
// tens of bytes.  For those, the first `window` bytes of a name, loaded
// once into vector registers, tell everything: where the line ends (the
// first separator), which key the name begins with (each key compared with
// the "/" behind it in one go, so the boundary costs nothing more), and,
// stored back at once, the copy of the name.  The replacement is stored
// whole in one go as well, from a copy padded to a fixed size, and the
// output moves on by the bytes that count; what was stored past them is
// overwritten by the next name.  The loop is compiled for each small
// number of keys, so that it holds no loop over them, and nothing in it
// branches on which key matched.
//
// Which instructions run it is chosen when the map is built, by what the
// processor has: 32-byte vectors (AVX2) where present, else 16-byte ones
// (SSE2, which every x86-64 processor has).  Elsewhere there is no window
// and the caller takes its general path.  A name the window cannot take
// (no line end within it, a NUL byte that ends the name early) stops the
// loop, and the caller rewrites it its own way.
//
// run() and scan() read up to `reach` bytes past a name's start and write
// up to `most_out` bytes past the output's position: both buffers must own
// them.

#ifndef DIRWARP_WINDOW_MAP_HPP
#define DIRWARP_WINDOW_MAP_HPP

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace dirwarp::stream {

// The vector instructions that run a window.
enum class window_isa { none, sse2, avx2 };

// The best the processor running this has.
inline window_isa best_window_isa()
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
        __builtin_cpu_supports("bmi2"))
        return window_isa::avx2;
    return window_isa::sse2;
#else
    return window_isa::none;
#endif
}

// Whether this processor can run isa: each isa runs where a later one
// does.
inline bool window_isa_runs(window_isa isa)
{
    return static_cast<int>(isa) <= static_cast<int>(best_window_isa());
}

class window_map {
  public:
    // Bytes of a name loaded at once: its line end must be among them.
    static constexpr size_t window = 128;
    // The most keys; keys and their boundary must fit key_bytes.
    static constexpr size_t max_keys = 16;
    static constexpr size_t key_bytes = 64;
    // Replacements are stored padded to this.
    static constexpr size_t max_replacement = 64;
    // Bytes read past a name's start: the copy starts behind its key,
    // which ends within the window.
    static constexpr size_t reach = 2 * window;
    // Bytes written past the output's position for a name.
    static constexpr size_t most_out = max_replacement + window;

    // Takes the rules as (key, replacement) views, in order, the first
    // that matches winning, for the instructions isa.  When join, the "/"
    // behind a key that a name goes on after is dropped with the key (the
    // paths rule, whose replacement ends as the join of its pieces would
    // have it).  Returns whether the window can run them: few enough keys,
    // all short enough, and isa there.
    template <typename Rules>
    bool build(const Rules &rules, window_isa isa, bool join = false)
    {
        ready = false;
        count = 0;
        wide = false;
        joined = join;
        memset(patterns, 0, sizeof patterns);
        memset(reps, 0, sizeof reps);
        memset(key_lens, 0, sizeof key_lens);
        memset(rep_lens, 0, sizeof rep_lens);
        memset(skips, 0, sizeof skips);
        if (isa == window_isa::none || rules.size() > max_keys)
            return false;
        for (const auto &r : rules) {
            const std::string_view key = r.key;
            const std::string_view with = r.replacement;
            if (key.size() + 1 > key_bytes || with.size() > max_replacement)
                return false;
            if (!key.empty())
                memcpy(patterns[count], key.data(), key.size());
            patterns[count][key.size()] = '/';
            if (!with.empty())
                memcpy(reps[count], with.data(), with.size());
            masks[count] = key.size() == 63 ? ~uint64_t{0}
                                            : (uint64_t{2} << key.size()) - 1;
            bounds[count] = uint64_t{1} << key.size();
            key_lens[count] = static_cast<uint32_t>(key.size());
            rep_lens[count] = static_cast<uint32_t>(with.size());
            skips[count] = join ? 1 : 0;
            wide = wide || key.size() >= 32;
            ++count;
        }
        live = (uint32_t{1} << count) - 1;
        kind = isa;
        ready = count > 0;
        return ready;
    }

    // Whether lines ending with sep can be rewritten by the window: no key
    // holds sep, which would let a compare run into the next line.
    [[nodiscard]] bool usable_for(char sep) const
    {
        if (!ready)
            return false;
        for (size_t k = 0; k < count; ++k)
            if (memchr(patterns[k], sep, key_lens[k]) != nullptr)
                return false;
        return true;
    }

    [[nodiscard]] window_isa isa() const
    {
        return ready ? kind : window_isa::none;
    }

    // Rewrites the lines from p on, each ended by sep and, when cut, a
    // name no NUL byte cuts short, into *out as long as *out stays at or
    // below room_end, up to end.  Returns the start of the first line not
    // taken; *out is moved past what was put out.  A window built to join
    // never cuts.
    const char *run(const char *p, const char *end, char **out,
                    const char *room_end, char sep, bool cut) const
    {
        return select(cut)(*this, p, end, out, room_end, sep);
    }

    // What a finder of a large map gives for a name: its replacement,
    // with readable bytes behind it, and the length of its key.  A
    // replacement longer than max_replacement stops the scan.
    struct found {
        const char *replacement;
        size_t replacement_len;
        size_t key_len;
    };

    // As run(), with the names matched by find(name, len) rather than by
    // the window's keys: the line ends found and the copies made the same
    // way, for a map too large for the window.  When plain_only, the scan
    // stops at a name that is not plain (plain_name()), and never cuts.
    template <typename Find>
    static const char *scan(window_isa isa, const char *p, const char *end,
                            char **out, const char *room_end, char sep,
                            bool cut, const Find &find, bool plain_only = false)
    {
#if defined(__x86_64__)
        if (isa == window_isa::avx2) {
            if (plain_only)
                return scan_avx2<false, true>(p, end, out, room_end, sep, find);
            return cut ? scan_avx2<true, false>(p, end, out, room_end, sep,
                                                find)
                       : scan_avx2<false, false>(p, end, out, room_end, sep,
                                                 find);
        }
        if (isa == window_isa::sse2) {
            if (plain_only)
                return scan_sse2<false, true>(p, end, out, room_end, sep, find);
            return cut ? scan_sse2<true, false>(p, end, out, room_end, sep,
                                                find)
                       : scan_sse2<false, false>(p, end, out, room_end, sep,
                                                 find);
        }
#else
        (void)plain_only;
        (void)isa;
        (void)end;
        (void)out;
        (void)room_end;
        (void)sep;
        (void)cut;
        (void)find;
#endif
        return p;
    }

  private:
    using runner = const char *(*)(const window_map &, const char *,
                                   const char *, char **, const char *, char);

    alignas(32) char patterns[max_keys][key_bytes] = {}; // key, "/", zeros
    alignas(32) char reps[max_keys + 1][max_replacement] = {};
    uint64_t masks[max_keys] = {};  // bits of the key and its boundary
    uint64_t bounds[max_keys] = {}; // the boundary's bit
    // By key, and one more for no match: nothing replaced.
    uint32_t key_lens[max_keys + 1] = {};
    uint32_t rep_lens[max_keys + 1] = {};
    uint32_t skips[max_keys + 1] = {}; // 1: the "/" behind the key goes too
    uint32_t live = 0;
    size_t count = 0;
    bool wide = false;   // a key reaches past the first 32 bytes
    bool joined = false; // skips in use
    bool ready = false;
    window_isa kind = window_isa::none;

    // The position of the first stop among the window's bits, lo the
    // first 64 bytes and hi the next, or its last byte when there is none
    // (which the caller then finds is no line end).  Whether the stop is
    // among the first 64 is as random as the names' lengths, so it is
    // worked out without a branch: the count of lo is 64, bit 6 set,
    // exactly when lo has none.
    static size_t first_stop(uint64_t lo, uint64_t hi)
    {
        const auto a = static_cast<size_t>(std::countr_zero(lo));
        const auto b =
            static_cast<size_t>(std::countr_zero(hi | uint64_t{1} << 63));
        return a + (b & (0 - (a >> 6)));
    }

    // Whether the name of s bytes is plain, as the paths rule has it: not
    // empty, no "//" or "/./" in it, no "/" or "/." at its end, no "."
    // piece at its start.  The bits are those of its window's first 64
    // bytes (lo) and next 64 (hi): its "/"s, its "."s and the line ends,
    // of which the first, at s, ends it.  The end counts as a "/", so that
    // one look for "//" and "/./" finds those at the end too; the patterns
    // looked for start within the name, and the one that reaches past its
    // end has a "." at the end, which is none.
    static bool plain_name(uint64_t slash_lo, uint64_t slash_hi,
                           uint64_t dot_lo, uint64_t dot_hi, uint64_t end_lo,
                           uint64_t end_hi, size_t s)
    {
        const uint64_t t_lo = slash_lo | end_lo;
        const uint64_t t_hi = slash_hi | end_hi;
        // t >> 1, t >> 2 and dots >> 1 over the 128 bits.
        const uint64_t t1_lo = t_lo >> 1 | t_hi << 63;
        const uint64_t t2_lo = t_lo >> 2 | t_hi << 62;
        const uint64_t d1_lo = dot_lo >> 1 | dot_hi << 63;
        const uint64_t bad_lo =
            (t_lo & t1_lo) | (t_lo & d1_lo & t2_lo) | (dot_lo & t1_lo & 1);
        const uint64_t bad_hi =
            (t_hi & t_hi >> 1) | (t_hi & dot_hi >> 1 & t_hi >> 2);
        // The starts within the name: bits below s.
        const uint64_t part = (uint64_t{1} << (s & 63)) - 1;
        const uint64_t past = 0 - static_cast<uint64_t>(s >> 6);
        const uint64_t bad = (bad_lo & (part | past)) | (bad_hi & part & past);
        return s != 0 && bad == 0;
    }

    // 1 when the key k matches: its bytes equal (eq) and, at its boundary,
    // a "/" (in eq too) or the name's end (ends, the bit of the line end
    // among the first 64 bytes).
    [[gnu::always_inline]] uint32_t hit(size_t k, uint64_t eq,
                                        uint64_t ends) const
    {
        const uint64_t t = eq | (ends & bounds[k]);
        return (~t & masks[k]) == 0 ? uint32_t{1} << k : 0;
    }

    // The winner's output: the replacement stored whole, the name from
    // behind the key; returns the output's new position.
    struct placed {
        const char *from; // the name's bytes behind the key
        char *to;         // where they go
        char *next;       // past the line put out
    };
    template <bool Join>
    [[gnu::always_inline]] placed place(uint32_t hits, const char *p, size_t s,
                                        char *o) const
    {
        const auto w = static_cast<size_t>(
            std::countr_zero(hits | uint32_t{1} << max_keys));
        size_t kl = key_lens[w];
        // A key the name goes on after ends at a "/", which goes with it.
        if constexpr (Join)
            kl += skips[w] & static_cast<uint32_t>(kl < s);
        char *to = o + rep_lens[w];
        return {p + kl, to, to + (s + 1 - kl)};
    }

    [[gnu::always_inline]] const char *rep_of(uint32_t hits) const
    {
        return reps[std::countr_zero(hits | uint32_t{1} << max_keys)];
    }

#if defined(__x86_64__)
    // The 32-byte steps of the AVX2 loop.
    struct v32 {
        // The window at p in four loads and its stops (a line end, or a NUL
        // when cut) as bits of its first and its last 64 bytes.
        struct view {
            __m256i w0, w1, w2, w3;
            uint64_t lo, hi;
        };
        [[gnu::target("avx2"), gnu::always_inline]] static __m256i
        load(const char *at)
        {
            return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
        }
        [[gnu::target("avx2"), gnu::always_inline]] static void store(char *at,
                                                                      __m256i v)
        {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(at), v);
        }
        // Bits of the bytes equal to sep or, when cut, to NUL.
        template <bool Cut>
        [[gnu::target("avx2"), gnu::always_inline]] static uint64_t
        stops(__m256i v, __m256i sep)
        {
            __m256i s = _mm256_cmpeq_epi8(v, sep);
            if constexpr (Cut)
                s = _mm256_or_si256(
                    s, _mm256_cmpeq_epi8(v, _mm256_setzero_si256()));
            return uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(s))};
        }
        // Bits of the 64 bytes of a and b equal to c.
        [[gnu::target("avx2"), gnu::always_inline]] static uint64_t
        bytes(__m256i a, __m256i b, char c)
        {
            const __m256i k = _mm256_set1_epi8(c);
            return stops<false>(a, k) | stops<false>(b, k) << 32;
        }
        // Bits of the bytes equal to those at at, which is aligned.
        [[gnu::target("avx2"), gnu::always_inline]] static uint64_t
        same(__m256i v, const char *at)
        {
            const __m256i k =
                _mm256_load_si256(reinterpret_cast<const __m256i *>(at));
            return uint64_t{static_cast<uint32_t>(
                _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, k)))};
        }
        template <bool Cut>
        [[gnu::target("avx2"), gnu::always_inline]] static view
        at(const char *p, __m256i nl)
        {
            view v{load(p), load(p + 32), load(p + 64), load(p + 96), 0, 0};
            v.lo = stops<Cut>(v.w0, nl) | stops<Cut>(v.w1, nl) << 32;
            v.hi = stops<Cut>(v.w2, nl) | stops<Cut>(v.w3, nl) << 32;
            return v;
        }
        // Whether the name of s bytes the window begins with is plain.
        [[gnu::target("avx2"), gnu::always_inline]] static bool
        plain(const view &v, size_t s)
        {
            return plain_name(bytes(v.w0, v.w1, '/'), bytes(v.w2, v.w3, '/'),
                              bytes(v.w0, v.w1, '.'), bytes(v.w2, v.w3, '.'),
                              v.lo, v.hi, s);
        }
    };

    template <size_t K, bool Wide, bool Cut, bool Join>
    [[gnu::target("avx2,bmi,bmi2")]] static const char *
    run_avx2(const window_map &m, const char *p, const char *end, char **out,
             const char *room_end, char sep)
    {
        const __m256i nl = _mm256_set1_epi8(sep);
        char *o = *out;
        while (p < end && o <= room_end) {
            const v32::view v = v32::at<Cut>(p, nl);
            const size_t s = first_stop(v.lo, v.hi);
            if (p + s >= end || p[s] != sep) [[unlikely]]
                break;
            if constexpr (Join)
                if (!v32::plain(v, s)) [[unlikely]]
                    break;
            const uint64_t ends = v.lo & (0 - v.lo);
            uint32_t hits = 0;
            for (size_t k = 0; k < K; ++k) {
                uint64_t eq = v32::same(v.w0, m.patterns[k]);
                if constexpr (Wide)
                    eq |= v32::same(v.w1, m.patterns[k] + 32) << 32;
                hits |= m.hit(k, eq, ends);
            }
            hits &= m.live;
            const char *rep = m.rep_of(hits);
            v32::store(o, v32::load(rep));
            v32::store(o + 32, v32::load(rep + 32));
            const placed at = m.place<Join>(hits, p, s, o);
            for (size_t i = 0; i < window; i += 32)
                v32::store(at.to + i, v32::load(at.from + i));
            o = at.next;
            p += s + 1;
        }
        *out = o;
        return p;
    }

    // The 16-byte steps of the SSE2 loop.
    struct v16 {
        // The window at p in eight loads and its stops, as v32's.
        struct view {
            __m128i w[8];
            uint64_t lo, hi;
        };
        static __m128i load(const char *at)
        {
            return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        }
        static void store(char *at, __m128i v)
        {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(at), v);
        }
        template <bool Cut> static uint64_t stops(__m128i v, __m128i sep)
        {
            __m128i s = _mm_cmpeq_epi8(v, sep);
            if constexpr (Cut)
                s = _mm_or_si128(s, _mm_cmpeq_epi8(v, _mm_setzero_si128()));
            return uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(s))};
        }
        // Bits of the 64 bytes of w[0] to w[3] equal to c.
        static uint64_t bytes(const __m128i *w, char c)
        {
            const __m128i k = _mm_set1_epi8(c);
            uint64_t bits = 0;
            for (size_t i = 0; i < 4; ++i)
                bits |= stops<false>(w[i], k) << (16 * i);
            return bits;
        }
        static uint64_t same(__m128i v, const char *at)
        {
            const __m128i k =
                _mm_load_si128(reinterpret_cast<const __m128i *>(at));
            return uint64_t{
                static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, k)))};
        }
        template <bool Cut>
        [[gnu::always_inline]] static view at(const char *p, __m128i nl)
        {
            view v{};
            for (size_t i = 0; i < 8; ++i)
                v.w[i] = load(p + 16 * i);
            for (size_t i = 0; i < 4; ++i) {
                v.lo |= stops<Cut>(v.w[i], nl) << (16 * i);
                v.hi |= stops<Cut>(v.w[i + 4], nl) << (16 * i);
            }
            return v;
        }
        [[gnu::always_inline]] static bool plain(const view &v, size_t s)
        {
            return plain_name(bytes(v.w, '/'), bytes(v.w + 4, '/'),
                              bytes(v.w, '.'), bytes(v.w + 4, '.'), v.lo, v.hi,
                              s);
        }
    };

    template <size_t K, bool Wide, bool Cut, bool Join>
    static const char *run_sse2(const window_map &m, const char *p,
                                const char *end, char **out,
                                const char *room_end, char sep)
    {
        const __m128i nl = _mm_set1_epi8(sep);
        char *o = *out;
        while (p < end && o <= room_end) {
            const v16::view v = v16::at<Cut>(p, nl);
            const __m128i *w = v.w;
            const size_t s = first_stop(v.lo, v.hi);
            if (p + s >= end || p[s] != sep) [[unlikely]]
                break;
            if constexpr (Join)
                if (!v16::plain(v, s)) [[unlikely]]
                    break;
            const uint64_t ends = v.lo & (0 - v.lo);
            uint32_t hits = 0;
            for (size_t k = 0; k < K; ++k) {
                uint64_t eq = v16::same(w[0], m.patterns[k]) |
                              v16::same(w[1], m.patterns[k] + 16) << 16;
                if constexpr (Wide)
                    eq |= v16::same(w[2], m.patterns[k] + 32) << 32 |
                          v16::same(w[3], m.patterns[k] + 48) << 48;
                hits |= m.hit(k, eq, ends);
            }
            hits &= m.live;
            const char *rep = m.rep_of(hits);
            for (size_t i = 0; i < max_replacement; i += 16)
                v16::store(o + i, v16::load(rep + i));
            const placed at = m.place<Join>(hits, p, s, o);
            for (size_t i = 0; i < window; i += 16)
                v16::store(at.to + i, v16::load(at.from + i));
            o = at.next;
            p += s + 1;
        }
        *out = o;
        return p;
    }

    template <bool Cut, bool Plain, typename Find>
    [[gnu::target("avx2,bmi,bmi2")]] static const char *
    scan_avx2(const char *p, const char *end, char **out, const char *room_end,
              char sep, const Find &find)
    {
        const __m256i nl = _mm256_set1_epi8(sep);
        char *o = *out;
        while (p < end && o <= room_end) {
            const v32::view v = v32::at<Cut>(p, nl);
            const size_t s = first_stop(v.lo, v.hi);
            if (p + s >= end || p[s] != sep) [[unlikely]]
                break;
            if constexpr (Plain)
                if (!v32::plain(v, s)) [[unlikely]]
                    break;
            const found f = find(p, s);
            if (f.replacement_len > max_replacement) [[unlikely]]
                break;
            v32::store(o, v32::load(f.replacement));
            v32::store(o + 32, v32::load(f.replacement + 32));
            const char *from = p + f.key_len;
            char *to = o + f.replacement_len;
            for (size_t i = 0; i < window; i += 32)
                v32::store(to + i, v32::load(from + i));
            o = to + (s + 1 - f.key_len);
            p += s + 1;
        }
        *out = o;
        return p;
    }

    template <bool Cut, bool Plain, typename Find>
    static const char *scan_sse2(const char *p, const char *end, char **out,
                                 const char *room_end, char sep,
                                 const Find &find)
    {
        const __m128i nl = _mm_set1_epi8(sep);
        char *o = *out;
        while (p < end && o <= room_end) {
            const v16::view v = v16::at<Cut>(p, nl);
            const size_t s = first_stop(v.lo, v.hi);
            if (p + s >= end || p[s] != sep) [[unlikely]]
                break;
            if constexpr (Plain)
                if (!v16::plain(v, s)) [[unlikely]]
                    break;
            const found f = find(p, s);
            if (f.replacement_len > max_replacement) [[unlikely]]
                break;
            for (size_t i = 0; i < max_replacement; i += 16)
                v16::store(o + i, v16::load(f.replacement + i));
            const char *from = p + f.key_len;
            char *to = o + f.replacement_len;
            for (size_t i = 0; i < window; i += 16)
                v16::store(to + i, v16::load(from + i));
            o = to + (s + 1 - f.key_len);
            p += s + 1;
        }
        *out = o;
        return p;
    }

    template <size_t K, bool Wide, bool Cut, bool Join> runner for_shape() const
    {
        return kind == window_isa::avx2 ? &run_avx2<K, Wide, Cut, Join>
                                        : &run_sse2<K, Wide, Cut, Join>;
    }

    template <bool Wide, bool Cut, bool Join> runner for_keys() const
    {
        if (count <= 1)
            return for_shape<1, Wide, Cut, Join>();
        if (count == 2)
            return for_shape<2, Wide, Cut, Join>();
        if (count == 3)
            return for_shape<3, Wide, Cut, Join>();
        if (count == 4)
            return for_shape<4, Wide, Cut, Join>();
        if (count <= 8)
            return for_shape<8, Wide, Cut, Join>();
        return for_shape<16, Wide, Cut, Join>();
    }

    // The paths rule's names end at their separator alone: no cut.
    [[nodiscard]] runner select(bool cut) const
    {
        if (joined)
            return wide ? for_keys<true, false, true>()
                        : for_keys<false, false, true>();
        if (wide)
            return cut ? for_keys<true, true, false>()
                       : for_keys<true, false, false>();
        return cut ? for_keys<false, true, false>()
                   : for_keys<false, false, false>();
    }
#else
    [[nodiscard]] runner select(bool) const
    {
        return [](const window_map &, const char *p, const char *, char **,
                  const char *, char) { return p; };
    }
#endif
};

} // namespace dirwarp::stream

#endif
