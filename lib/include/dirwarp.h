/* SPDX-License-Identifier: ISC */
/*
 * dirwarp.h - the C interface of libdirwarp: decode a BUILD_PATH_PREFIX_MAP
 * value and rewrite names by it, as dirwarp-strings and dirwarp-paths do.
 *
 * Conventions:
 * - Every byte string comes with its length.  Names, values and prefixes
 *   are bytes with no encoding; a NUL inside a name is a byte like any
 *   other (the tools never meet one: arguments and the variable cannot hold
 *   it, and their stdin mode cuts a line there).  A value holding a NUL is
 *   refused with DIRWARP_ENUL, as no environment string can carry it.
 * - Functions that can fail return a dirwarp_code: DIRWARP_OK (0) or one
 *   of the errors listed in their comment, and no other; dirwarp_strerror()
 *   gives its text.  Out parameters are written only on success unless said
 *   otherwise.  No function throws an exception or ends the process, and
 *   none writes to the standard streams or any other.
 * - Storage the library hands out (the *_alloc results, names unmapped,
 *   warnings, encodings, quoted texts, descriptions) is released with
 * dirwarp_free(); a map with dirwarp_map_free().  Nothing else needs releasing.
 * Results of dirwarp_rewrite() are views into the map and the name: valid while
 * both are.
 * - A map is never changed after it is made: one map may be used by many
 *   threads at once.  The library keeps no global state.
 * - The structures the caller provides and the library fills end in a
 *   reserved area, which the library sets to zero: a later version puts new
 *   fields there, so a program built now keeps working with it, and one
 *   built then knows a zero as "not given".  Programs built against 0.1,
 *   whose structures had no such area, keep working too: the shared library
 *   keeps their functions under the symbol version DIRWARP_0.
 */
#ifndef DIRWARP_H
#define DIRWARP_H

#include <stddef.h>

/* The version of this header; dirwarp_version() gives the library's, which
 * may be a later one with the same major number. */
#define DIRWARP_VERSION_MAJOR 0
#define DIRWARP_VERSION_MINOR 2
#define DIRWARP_VERSION_PATCH 0
/* One number that grows with every version, to compare with #if. */
#define DIRWARP_VERSION                                                        \
    (DIRWARP_VERSION_MAJOR * 10000 + DIRWARP_VERSION_MINOR * 100 +             \
     DIRWARP_VERSION_PATCH)

#ifdef __cplusplus
extern "C" {
#define DIRWARP_NOEXCEPT noexcept
#else
#define DIRWARP_NOEXCEPT
#endif

#if defined(__GNUC__) && defined(DIRWARP_BUILDING)
#define DIRWARP_API __attribute__((visibility("default")))
#else
#define DIRWARP_API
#endif

/* An opaque, decoded map. */
typedef struct dirwarp_map dirwarp_map;

enum dirwarp_code {
    DIRWARP_OK = 0,
    DIRWARP_ENOEQ = 1,      /* an element holds no "=" */
    DIRWARP_EMANYEQ = 2,    /* an element holds more than one "=" */
    DIRWARP_EESCAPE = 3,    /* a "%" followed by a byte other than . + # */
    DIRWARP_EENDESCAPE = 4, /* a "%" as the last byte of a side */
    DIRWARP_ENUL = 5,       /* a NUL byte in the value */
    DIRWARP_ENOMEM = 6,     /* no storage could be had */
    DIRWARP_ERANGE = 7,     /* the result does not fit the buffer given */
    DIRWARP_EINVAL = 8      /* an argument is missing or out of range */
};

/* The two matching rules. */
enum dirwarp_rule {
    DIRWARP_RULE_STRINGS = 1, /* byte-string prefixes at a "/" boundary */
    DIRWARP_RULE_PATHS = 2    /* path components */
};

/* Where and why a value was refused. */
typedef struct dirwarp_error {
    int code;           /* a dirwarp_code */
    size_t element;     /* the element at fault, counting non-empty ones from 1;
                           0 when the fault is not in one element */
    size_t offset;      /* where that element begins in the value */
    size_t length;      /* its length in bytes */
    size_t byte;        /* the byte at fault, from 1 within the element; 0 when
                           no single byte is (an element without "=") */
    size_t reserved[4]; /* for later fields; zero */
} dirwarp_error;

/* A rewritten name as three pieces to be put together: head, sep, tail.
 * When no element matched, element is 0, head and sep are empty and tail
 * is the name itself. */
typedef struct dirwarp_parts {
    const char *head; /* the replacement prefix */
    size_t head_len;
    const char *sep; /* "/" or "" (the paths rule's separator) */
    size_t sep_len;
    const char *tail; /* the rest of the name */
    size_t tail_len;
    size_t element;     /* the element that decided, from 1; 0 for none */
    size_t reserved[4]; /* for later fields; zero */
} dirwarp_parts;

/* The library's version, "MAJOR.MINOR.PATCH"; never fails. */
DIRWARP_API const char *dirwarp_version(void) DIRWARP_NOEXCEPT;

/* A static, one-line description of code, any int; never NULL, never
 * fails. */
DIRWARP_API const char *dirwarp_strerror(int code) DIRWARP_NOEXCEPT;

/* Decodes the len bytes of value into *map.  On a refused value returns
 * its code and, when err is not NULL, fills *err; *map is then NULL.
 * Errors: DIRWARP_ENOEQ, DIRWARP_EMANYEQ, DIRWARP_EESCAPE,
 * DIRWARP_EENDESCAPE, DIRWARP_ENUL (the value is refused: *err says where);
 * DIRWARP_ENOMEM; DIRWARP_EINVAL (map is NULL, or value is NULL with a len
 * other than 0).  *err is filled on every error, its element 0 for the last
 * two. */
DIRWARP_API int dirwarp_map_decode(const char *value, size_t len,
                                   dirwarp_map **map,
                                   dirwarp_error *err) DIRWARP_NOEXCEPT;

/* Decodes the variable BUILD_PATH_PREFIX_MAP, read once.  *set (when not
 * NULL) tells whether it is set at all: an unset variable gives an empty
 * map, as does an empty one.  When value is not NULL, *value gets the
 * variable's own storage (NULL when unset), which stays valid until the
 * environment is changed: what *err speaks of.  Errors: as
 * dirwarp_map_decode(), DIRWARP_EINVAL when map is NULL; *set and *value
 * are written whenever map is not NULL. */
DIRWARP_API int dirwarp_map_from_env_value(dirwarp_map **map, int *set,
                                           const char **value,
                                           dirwarp_error *err) DIRWARP_NOEXCEPT;

/* dirwarp_map_from_env_value() without the value. */
DIRWARP_API int dirwarp_map_from_env(dirwarp_map **map, int *set,
                                     dirwarp_error *err) DIRWARP_NOEXCEPT;

/* A map of count pairs given as they are, with no escaping: sides[2 * i]
 * is the replacement prefix of pair i and sides[2 * i + 1] its source
 * prefix, of lens[2 * i] and lens[2 * i + 1] bytes, in value order (the
 * last pair that matches decides).  The map is the one that the value
 * encoding them decodes to; pair i is element i + 1.  Errors: DIRWARP_ENUL
 * (a side holds a NUL, which no value can carry; err->element is the pair,
 * from 1, err->byte the NUL's place in that side, from 1, and the other
 * fields are 0); DIRWARP_ENOMEM; DIRWARP_EINVAL (map is NULL, or sides or
 * lens is NULL with a count other than 0, or a side is NULL with a length
 * other than 0).  *err is filled on every error, as dirwarp_map_decode()
 * does. */
DIRWARP_API int dirwarp_map_from_pairs(const char *const *sides,
                                       const size_t *lens, size_t count,
                                       dirwarp_map **map,
                                       dirwarp_error *err) DIRWARP_NOEXCEPT;

/* Releases a map; NULL is allowed.  Never fails. */
DIRWARP_API void dirwarp_map_free(dirwarp_map *map) DIRWARP_NOEXCEPT;

/* The number of elements (pairs) of the map; 0 for NULL.  Never fails. */
DIRWARP_API size_t dirwarp_map_size(const dirwarp_map *map) DIRWARP_NOEXCEPT;

/* The decoded sides of one element, counting from 1 in value order, as
 * views into the map; any of the out parameters may be NULL.  Errors:
 * DIRWARP_EINVAL (map is NULL, or element is 0 or past the size). */
DIRWARP_API int dirwarp_map_pair(const dirwarp_map *map, size_t element,
                                 const char **replacement,
                                 size_t *replacement_len, const char **source,
                                 size_t *source_len) DIRWARP_NOEXCEPT;

/* The name rewritten by rule, as views: no storage is used.  Errors:
 * DIRWARP_EINVAL (map or parts is NULL, rule is no dirwarp_rule, or name is
 * NULL with a len other than 0). */
DIRWARP_API int dirwarp_rewrite(const dirwarp_map *map, int rule,
                                const char *name, size_t len,
                                dirwarp_parts *parts) DIRWARP_NOEXCEPT;

/* The name rewritten by rule into buf, followed by a NUL byte.  *out_len
 * gets the length without the NUL, also when it does not fit: the result
 * is then DIRWARP_ERANGE and buf holds nothing useful.  element may be
 * NULL.  Errors: DIRWARP_ERANGE; DIRWARP_EINVAL (as dirwarp_rewrite(), or
 * out_len is NULL, or buf is NULL with a size other than 0). */
DIRWARP_API int dirwarp_rewrite_copy(const dirwarp_map *map, int rule,
                                     const char *name, size_t len, char *buf,
                                     size_t size, size_t *out_len,
                                     size_t *element) DIRWARP_NOEXCEPT;

/* The name rewritten by rule in fresh storage, NUL-terminated, released
 * with dirwarp_free().  out_len and element may be NULL.  Errors:
 * DIRWARP_ENOMEM; DIRWARP_EINVAL (as dirwarp_rewrite(), or out is NULL). */
DIRWARP_API int dirwarp_rewrite_alloc(const dirwarp_map *map, int rule,
                                      const char *name, size_t len, char **out,
                                      size_t *out_len,
                                      size_t *element) DIRWARP_NOEXCEPT;

/* The name that element (from 1) rewrites by rule into name, in fresh
 * storage, NUL-terminated, released with dirwarp_free(): the element's
 * source prefix put where its replacement stands, as the rule joins them,
 * kept only when the map rewrites it back into exactly name with that
 * element deciding.  *out is NULL (and *out_len 0) when the element cannot
 * have made name.  Asking every element, by both rules, gives every name
 * the map rewrites into name, as dirwarp-map unmap lists them.  out_len
 * may be NULL.  Errors: DIRWARP_ENOMEM; DIRWARP_EINVAL (map or out is NULL,
 * rule is no dirwarp_rule, element is 0 or past the size, or name is NULL
 * with a len other than 0). */
DIRWARP_API int dirwarp_unmap(const dirwarp_map *map, int rule, size_t element,
                              const char *name, size_t len, char **out,
                              size_t *out_len) DIRWARP_NOEXCEPT;

/* What is almost always a mistake in the elements first (from 1) to the
 * last of map, which was decoded from the len bytes of value, though the
 * tools take it without a word, as dirwarp-map check says it: one line a
 * warning, "element N "TEXT": what" and a newline, in fresh storage,
 * NUL-terminated, released with dirwarp_free(); the empty text when
 * nothing is.  Some warnings look at the file system (a source prefix that
 * does not exist where its replacement does).  first past the size gives
 * the empty text.  out_len may be NULL.  Errors: DIRWARP_ENOMEM;
 * DIRWARP_EINVAL (map or out is NULL, value is NULL with a len other than
 * 0, first is 0, or value does not hold as many elements as map). */
DIRWARP_API int dirwarp_check(const dirwarp_map *map, const char *value,
                              size_t len, size_t first, char **out,
                              size_t *out_len) DIRWARP_NOEXCEPT;

/* One side written so that it decodes back to the same bytes: "%", ":"
 * and "=" become "%#", "%." and "%+".  Fresh storage, NUL-terminated,
 * released with dirwarp_free(); out_len may be NULL.  Errors:
 * DIRWARP_ENOMEM; DIRWARP_EINVAL (out is NULL, or side is NULL with a len
 * other than 0). */
DIRWARP_API int dirwarp_encode_side(const char *side, size_t len, char **out,
                                    size_t *out_len) DIRWARP_NOEXCEPT;

/* bytes in double quotes, a quote, a backslash and the bytes a terminal
 * acts on written as C escapes (three octal digits where no short escape
 * exists), so that the text shows every byte.  The bytes a terminal acts
 * on are the C0 controls, DEL, the C1 controls as single bytes (0x80-0x9f
 * where they are no part of a UTF-8 character) and the C1 controls as
 * UTF-8 characters (U+0080-U+009F, both of whose bytes are escaped); other
 * UTF-8 characters and other bytes are left as they are.  Released with
 * dirwarp_free(); out_len may be NULL.  Errors: DIRWARP_ENOMEM;
 * DIRWARP_EINVAL (out is NULL, or bytes is NULL with a len other than 0). */
DIRWARP_API int dirwarp_quote(const char *bytes, size_t len, char **out,
                              size_t *out_len) DIRWARP_NOEXCEPT;

/* What *err says about the value it came from, for people, as dirwarp-map
 * prints it: the element's number, its text quoted and the rule it breaks,
 * such as: element 2 "bad": no "=".  Released with dirwarp_free(); out_len
 * may be NULL.  Errors: DIRWARP_ENOMEM; DIRWARP_EINVAL (err or out is NULL,
 * value is NULL with a len other than 0, or *err is no record that
 * dirwarp_map_decode() could give for this value: a refusal must name a
 * whole element of it by its number, offset and length, and the byte that
 * its code speaks of; any other code must name no element). */
DIRWARP_API int dirwarp_describe_error(const dirwarp_error *err,
                                       const char *value, size_t len,
                                       char **out,
                                       size_t *out_len) DIRWARP_NOEXCEPT;

/* Releases storage handed out by the library; NULL is allowed.  Never
 * fails. */
DIRWARP_API void dirwarp_free(void *p) DIRWARP_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
