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
 * - Functions that can fail return a dirwarp_code: DIRWARP_OK (0) or an
 *   error; dirwarp_strerror() gives its text.  Out parameters are written
 *   only on success unless said otherwise.
 * - Storage the library hands out (the *_alloc results, encodings, quoted
 *   texts, descriptions) is released with dirwarp_free(); a map with
 *   dirwarp_map_free().  Nothing else needs releasing.  Results of
 *   dirwarp_rewrite() are views into the map and the name: valid while both
 *   are.
 * - A map is never changed after it is made: one map may be used by many
 *   threads at once.  The library keeps no global state.
 */
#ifndef DIRWARP_H
#define DIRWARP_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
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
    int code;       /* a dirwarp_code */
    size_t element; /* the element at fault, counting non-empty ones from 1;
                       0 when the fault is not in one element */
    size_t offset;  /* where that element begins in the value */
    size_t length;  /* its length in bytes */
    size_t byte;    /* the byte at fault, from 1 within the element; 0 when
                       no single byte is (an element without "=") */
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
    size_t element; /* the element that decided, from 1; 0 for none */
} dirwarp_parts;

/* The library's version, "MAJOR.MINOR.PATCH". */
DIRWARP_API const char *dirwarp_version(void);

/* A static, one-line description of code; never NULL. */
DIRWARP_API const char *dirwarp_strerror(int code);

/* Decodes the len bytes of value into *map.  On a refused value returns
 * its code and, when err is not NULL, fills *err; *map is then NULL. */
DIRWARP_API int dirwarp_map_decode(const char *value, size_t len,
                                   dirwarp_map **map, dirwarp_error *err);

/* Decodes the variable BUILD_PATH_PREFIX_MAP.  *set (when not NULL) tells
 * whether it is set at all: an unset variable gives an empty map, as does
 * an empty one. */
DIRWARP_API int dirwarp_map_from_env(dirwarp_map **map, int *set,
                                     dirwarp_error *err);

/* Releases a map; NULL is allowed. */
DIRWARP_API void dirwarp_map_free(dirwarp_map *map);

/* The number of elements (pairs) of the map. */
DIRWARP_API size_t dirwarp_map_size(const dirwarp_map *map);

/* The decoded sides of one element, counting from 1 in value order, as
 * views into the map. */
DIRWARP_API int dirwarp_map_pair(const dirwarp_map *map, size_t element,
                                 const char **replacement,
                                 size_t *replacement_len, const char **source,
                                 size_t *source_len);

/* The name rewritten by rule, as views: no storage is used. */
DIRWARP_API int dirwarp_rewrite(const dirwarp_map *map, int rule,
                                const char *name, size_t len,
                                dirwarp_parts *parts);

/* The name rewritten by rule into buf, followed by a NUL byte.  *out_len
 * gets the length without the NUL, also when it does not fit: the result
 * is then DIRWARP_ERANGE and buf holds nothing useful.  element may be
 * NULL. */
DIRWARP_API int dirwarp_rewrite_copy(const dirwarp_map *map, int rule,
                                     const char *name, size_t len, char *buf,
                                     size_t size, size_t *out_len,
                                     size_t *element);

/* The name rewritten by rule in fresh storage, NUL-terminated, released
 * with dirwarp_free().  element may be NULL. */
DIRWARP_API int dirwarp_rewrite_alloc(const dirwarp_map *map, int rule,
                                      const char *name, size_t len, char **out,
                                      size_t *out_len, size_t *element);

/* One side written so that it decodes back to the same bytes: "%", ":"
 * and "=" become "%#", "%." and "%+".  Fresh storage, NUL-terminated,
 * released with dirwarp_free(). */
DIRWARP_API int dirwarp_encode_side(const char *side, size_t len, char **out,
                                    size_t *out_len);

/* bytes in double quotes, a quote, a backslash and the bytes a terminal
 * acts on written as C escapes (three octal digits where no short escape
 * exists), so that the text shows every byte.  Released with
 * dirwarp_free(). */
DIRWARP_API int dirwarp_quote(const char *bytes, size_t len, char **out,
                              size_t *out_len);

/* What *err says about the value it came from, for people, as dirwarp-map
 * prints it: the element's number, its text quoted and the rule it breaks,
 * such as: element 2 "bad": no "=".  Released with dirwarp_free(). */
DIRWARP_API int dirwarp_describe_error(const dirwarp_error *err,
                                       const char *value, size_t len,
                                       char **out, size_t *out_len);

/* Releases storage handed out by the library; NULL is allowed. */
DIRWARP_API void dirwarp_free(void *p);

#ifdef __cplusplus
}
#endif

#endif
