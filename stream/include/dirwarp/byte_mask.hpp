// SPDX-License-Identifier: ISC
//
// byte_mask.hpp - 16 bytes compared at once, each giving one bit of the
// result, the first byte lowest.  With SSE2 that is a compare and a move
// of the mask; elsewhere a byte at a time, with the same results.

#ifndef DIRWARP_BYTE_MASK_HPP
#define DIRWARP_BYTE_MASK_HPP

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dirwarp::stream {

// Bit i set where a[i] equals b[i], byte by byte.
inline uint32_t equal_bytes_16_bytewise(const char *a, const char *b)
{
    uint32_t bits = 0;
    for (unsigned i = 0; i < 16; ++i)
        bits |= uint32_t{a[i] == b[i]} << i;
    return bits;
}

// Bit i set where a[i] equals b[i].
inline uint32_t equal_bytes_16(const char *a, const char *b)
{
#if defined(__SSE2__)
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b));
    return static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
#else
    return equal_bytes_16_bytewise(a, b);
#endif
}

// Bit i set where p[i] is c, byte by byte.
inline uint32_t bytes_equal_to_16_bytewise(const char *p, char c)
{
    uint32_t bits = 0;
    for (unsigned i = 0; i < 16; ++i)
        bits |= uint32_t{p[i] == c} << i;
    return bits;
}

// Bit i set where p[i] is c.
inline uint32_t bytes_equal_to_16(const char *p, char c)
{
#if defined(__SSE2__)
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    return static_cast<uint16_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(c))));
#else
    return bytes_equal_to_16_bytewise(p, c);
#endif
}

} // namespace dirwarp::stream

#endif
