/* SPDX-License-Identifier: ISC */
/*
 * c_api_0_test.c - the functions a program built against libdirwarp 0.1
 * reaches, under the symbol version DIRWARP_0, with the structures of
 * 0.1: they work as they did and write not a byte past those structures.
 */
#define _GNU_SOURCE

#include <dirwarp.h>

#include "c_check.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

/* The structures of 0.1, each followed by a guard that must stay as it
 * is. */
struct error_0 {
    int code;
    /* element counts from 1. In "/x=/a:%z=b" the second element starts at offset 6 with length 4,
       and byte is 1, counted within the element and not the whole value. */
    size_t element, offset, length, byte;
    /* A char array needs no padding before it, so the guard begins right behind the last field and
       meets even an overrun of one byte. */
    unsigned char guard[32];
};

struct parts_0 {
    const char *head;
    size_t head_len;
    const char *sep;
    size_t sep_len;
    const char *tail;
    size_t tail_len;
    size_t element;
    unsigned char guard[32];
};

typedef int decode_0(const char *, size_t, dirwarp_map **, struct error_0 *);
typedef int from_env_0(dirwarp_map **, int *, struct error_0 *);
typedef int rewrite_0(const dirwarp_map *, int, const char *, size_t,
                      struct parts_0 *);
typedef int describe_0(const struct error_0 *, const char *, size_t, char **,
                       size_t *);

/* Works only on a structure filled with 0xa5 before the call, which is why main runs memset first. */
static int untouched(const unsigned char *guard, size_t len)
{
    for (size_t i = 0; i < len; ++i)
        if (guard[i] != 0xa5)
            return 0;
    return 1;
}

/* Puts the function name@DIRWARP_0 into *fn, a function pointer of size
 * bytes: copied, as ISO C converts no data pointer into one. */
static int version_0(const char *name, void *fn, size_t size)
{
    void *f = dlvsym(RTLD_DEFAULT, name, "DIRWARP_0");
    CHECK(f != NULL && size == sizeof f, "%s@DIRWARP_0: %s", name, dlerror());
    /* A missing symbol puts a null pointer into *fn, and the result 0 then makes main stop before
       calling it. */
    memcpy(fn, &f, sizeof f);
    return f != NULL;
}

int main(void)
{
    decode_0 *decode = NULL;
    from_env_0 *from_env = NULL;
    rewrite_0 *rewrite = NULL;
    describe_0 *describe = NULL;
    if (!version_0("dirwarp_map_decode", &decode, sizeof decode) ||
        !version_0("dirwarp_map_from_env", &from_env, sizeof from_env) ||
        !version_0("dirwarp_rewrite", &rewrite, sizeof rewrite) ||
        !version_0("dirwarp_describe_error", &describe, sizeof describe))
        return 1;
    /* The current one is another. */
    void *current = dlvsym(RTLD_DEFAULT, "dirwarp_map_decode", "DIRWARP_0.2");
    /* Were both versions bound to one function, the calls below would say nothing about the old
       one. The bytes are compared because ISO C does not compare a void pointer with a function
       pointer. */
    CHECK(current != NULL && memcmp(&current, &decode, sizeof current) != 0,
          "one function for both versions");

    struct error_0 err;
    memset(&err, 0xa5, sizeof err);
    dirwarp_map *map = NULL;
    CHECK(decode("/x=/a:%z=b", 10, &map, &err) == DIRWARP_EESCAPE &&
              err.code == DIRWARP_EESCAPE && err.element == 2 &&
              err.offset == 6 && err.length == 4 && err.byte == 1 &&
              map == NULL && untouched(err.guard, sizeof err.guard),
          "refused: code %d element %zu", err.code, err.element);
    char *text = NULL;
    CHECK(decode("/x=/a:bad", 9, &map, &err) == DIRWARP_ENOEQ &&
              describe(&err, "/x=/a:bad", 9, &text, NULL) == DIRWARP_OK &&
              strcmp(text, "element 2 \"bad\": no \"=\"") == 0,
          "described as %s", text != NULL ? text : "(none)");
    dirwarp_free(text);
    /* Offset 6 plus length 100 ends far beyond the 9 bytes of the value, so the record must be
       refused. */
    err.length = 100;
    CHECK(describe(&err, "/x=/a:bad", 9, &text, NULL) == DIRWARP_EINVAL,
          "a record past the value");

    /* Refilling wipes the earlier DIRWARP_ENOEQ as well, so a successful decode has to write
       err.code itself. */
    memset(&err, 0xa5, sizeof err);
    CHECK(decode("/x=/a", 5, &map, &err) == DIRWARP_OK && map != NULL &&
              err.code == DIRWARP_OK && untouched(err.guard, sizeof err.guard),
          "decode");
    struct parts_0 p;
    memset(&p, 0xa5, sizeof p);
    /* "/a" gives way to the head "/x", the two slashes count as a separator of length 1, and "b"
       is the tail. The parts are compared by length, not as terminated strings. */
    CHECK(rewrite(map, DIRWARP_RULE_PATHS, "/a//b", 5, &p) == DIRWARP_OK &&
              p.head_len == 2 && memcmp(p.head, "/x", 2) == 0 &&
              p.sep_len == 1 && p.tail_len == 1 && *p.tail == 'b' &&
              p.element == 1 && untouched(p.guard, sizeof p.guard),
          "rewrite");
    CHECK(rewrite(map, 3, "/a", 2, &p) == DIRWARP_EINVAL &&
              rewrite(map, DIRWARP_RULE_PATHS, "/a", 2, NULL) == DIRWARP_EINVAL,
          "rewrite's arguments");
    dirwarp_map_free(map);

    /* Starts at -1 so that the 0 expected below must have been written by from_env. */
    int set = -1;
    memset(&err, 0xa5, sizeof err);
    unsetenv("BUILD_PATH_PREFIX_MAP");
    /* An unset variable is no error: it gives an empty map, which still has to be freed. */
    CHECK(from_env(&map, &set, &err) == DIRWARP_OK && set == 0 &&
              dirwarp_map_size(map) == 0 &&
              untouched(err.guard, sizeof err.guard),
          "unset variable");
    dirwarp_map_free(map);
    return checks_done();
}
