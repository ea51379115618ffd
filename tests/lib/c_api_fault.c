/* SPDX-License-Identifier: ISC */
/*
 * c_api_fault.c - the C interface with storage running out at every
 * allocation in turn: each call either succeeds with the right result or
 * says DIRWARP_ENOMEM, and nothing it obtained stays behind.
 *
 * The program's own malloc family takes the place of the C library's for
 * the whole process, the shared library and the C++ run-time included.
 */
#define _GNU_SOURCE

#include <dirwarp.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Replaces the malloc family with wrappers that grant a limited number of allocations and count
   the blocks still held, passing the real work to these C library entry points. main runs the same
   scenario with 0, 1, 2 and more allocations granted until a run no longer runs out. Each run
   reports through struct outcome whether storage ran out or a result was wrong, and main compares
   the block count before and after it to find leaks. */
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *ptr, size_t size);
void __libc_free(void *ptr);

static long budget = -1; /* allocations still granted; -1: no limit */
static long live;        /* allocations not yet released */

static int granted(void)
{
    if (budget < 0)
        return 1;
    /* The budget stays at 0 once used up: with 2 granted, the third request fails and so do those
       after it, until main sets a new budget. */
    if (budget == 0)
        return 0;
    --budget;
    return 1;
}

void *malloc(size_t size)
{
    /* Calling malloc here would come straight back to this function. A refused request adds
       nothing to live. */
    void *p = granted() ? __libc_malloc(size) : NULL;
    live += p != NULL;
    return p;
}

void *calloc(size_t count, size_t size)
{
    void *p = granted() ? __libc_calloc(count, size) : NULL;
    live += p != NULL;
    return p;
}

void *realloc(void *ptr, size_t size)
{
    /* A null pointer means a new block, which malloc has to count. Otherwise live stays as it is,
       since a block grown or moved is still one block, and a refused request leaves the old block
       in place. */
    if (ptr == NULL)
        return malloc(size);
    return granted() ? __libc_realloc(ptr, size) : NULL;
}

void free(void *ptr)
{
    live -= ptr != NULL;
    __libc_free(ptr);
}

/* How one run went: every call gave the right result or ran out. */
struct outcome {
    int ran_out; /* some call said DIRWARP_ENOMEM */
    int wrong;   /* some call gave a wrong result */
};

/* ok_when_done is computed before this call, even when the code is an error. Callers therefore
   write "code != DIRWARP_OK || ..." so that a result is looked at only after success. */
static void expect(struct outcome *o, int code, int ok_when_done,
                   const char *what)
{
    if (code == DIRWARP_ENOMEM) {
        o->ran_out = 1;
        return;
    }
    if (code != DIRWARP_OK || !ok_when_done) {
        o->wrong = 1;
        fprintf(stderr, "%s: %s\n", what, dirwarp_strerror(code));
    }
}

static int equal(const char *a, size_t len, const char *b)
{
    return len == strlen(b) && memcmp(a, b, len) == 0;
}

static void rewrite(struct outcome *o, const dirwarp_map *map, int rule,
                    const char *name, const char *want)
{
    char *out = NULL;
    size_t len = 0;
    size_t element = 0;
    const int code = dirwarp_rewrite_alloc(map, rule, name, strlen(name), &out,
                                           &len, &element);
    expect(o, code, code != DIRWARP_OK || equal(out, len, want), name);
    /* Released only after the comparison, and on the failing path too, so that main's count of
       live blocks comes out even. */
    dirwarp_free(out);
}

static void text(struct outcome *o, int code, char *out, size_t len,
                 const char *want, const char *what)
{
    expect(o, code, code != DIRWARP_OK || equal(out, len, want), what);
    dirwarp_free(out);
}

/* Every function that can obtain storage, once. */
static struct outcome scenario(void)
{
    struct outcome o = {0, 0};
    /* Going by the escapes, the third element turns "/c:" into "%": "%#" stands for "%" and "%."
       for ":". */
    static const char value[] = "/x=/a:/y=/a/b:%#=/c%.";
    dirwarp_map *map = NULL;
    int code = dirwarp_map_decode(value, strlen(value), &map, NULL);
    expect(&o, code, code != DIRWARP_OK || dirwarp_map_size(map) == 3,
           "decode");
    if (code == DIRWARP_OK) {
        /* Both "/a" and "/a/b" match here, and the second element is the one expected to apply. */
        rewrite(&o, map, DIRWARP_RULE_STRINGS, "/a/b/c", "/y/c");
        rewrite(&o, map, DIRWARP_RULE_PATHS, "/c:/d//", "%/d");
        rewrite(&o, map, DIRWARP_RULE_STRINGS, "rel", "rel");
        char *origin = NULL;
        size_t len = 0;
        code =
            dirwarp_unmap(map, DIRWARP_RULE_PATHS, 2, "/y/c", 4, &origin, &len);
        text(&o, code, origin, len, "/a/b/c", "unmap");
        char *warnings = NULL;
        code = dirwarp_check(map, value, strlen(value), 1, &warnings, &len);
        text(&o, code, warnings, len, "", "check");
        dirwarp_map_free(map);
    }

    dirwarp_error err;
    static const char bad[] = "/x=/a:/y=/b=/c";
    map = NULL;
    code = dirwarp_map_decode(bad, strlen(bad), &map, &err);
    /* expect does not fit here, as the right answer is the refusal DIRWARP_EMANYEQ and not
       DIRWARP_OK. Only that refusal fills err with something to describe. */
    if (code == DIRWARP_ENOMEM) {
        o.ran_out = 1;
    } else if (code != DIRWARP_EMANYEQ || map != NULL || err.element != 2) {
        o.wrong = 1;
        fprintf(stderr, "refused value: %s\n", dirwarp_strerror(code));
    } else {
        char *out = NULL;
        size_t len = 0;
        code = dirwarp_describe_error(&err, bad, strlen(bad), &out, &len);
        text(&o, code, out, len, "element 2 \"/y=/b=/c\": more than one \"=\"",
             "describe");
    }

    char *out = NULL;
    size_t len = 0;
    code = dirwarp_encode_side("a:b=c%", 6, &out, &len);
    text(&o, code, out, len, "a%.b%+c%#", "encode");
    out = NULL;
    code = dirwarp_quote("a\001\"", 3, &out, &len);
    text(&o, code, out, len, "\"a\\001\\\"\"", "quote");

    /* Two strings make one pair, so the count passed is 1, not 2. The sides are plain text: the
       colon in "/a:b" does not split the map, whose size stays 1. */
    static const char *const sides[] = {"/x", "/a:b"};
    static const size_t lens[] = {2, 4};
    map = NULL;
    code = dirwarp_map_from_pairs(sides, lens, 1, &map, NULL);
    expect(&o, code, code != DIRWARP_OK || dirwarp_map_size(map) == 1,
           "from pairs");
    dirwarp_map_free(map);

    map = NULL;
    code = dirwarp_map_from_env(&map, NULL, NULL);
    expect(&o, code, code != DIRWARP_OK || dirwarp_map_size(map) == 1,
           "from env");
    dirwarp_map_free(map);
    return o;
}

int main(void)
{
    setenv("BUILD_PATH_PREFIX_MAP", "/x=/a", 1);
    int failures = 0;
    long runs = 0;
    for (long n = 0;; ++n, ++runs) {
        /* Taken afresh for each run, so blocks held since before it, such as those of setenv, do
           not count as leaks. */
        const long before = live;
        budget = n;
        const struct outcome o = scenario();
        /* The limit is lifted before anything is printed, so that reporting can allocate freely. */
        budget = -1;
        if (o.wrong || live != before) {
            fprintf(stderr, "with %ld allocations granted: %s\n", n,
                    o.wrong ? "a wrong result" : "storage left behind");
            ++failures;
        }
        if (!o.ran_out)
            break;
    }
    /* The break skips the last ++runs, hence the 1: leaving at n = 7 means runs is 7 but eight
       runs took place. */
    printf("%ld passed, %d failed\n", runs + 1 - failures, failures);
    return failures == 0 ? 0 : 1;
}
