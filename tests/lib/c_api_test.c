/* SPDX-License-Identifier: ISC */
/*
 * c_api_test.c - the C interface over the shared tables of cases, through
 * all three ways of getting a result, and its contracts: lengths with every
 * buffer, NUL bytes in names, errors where the arguments are wrong.
 */
#define _POSIX_C_SOURCE 200809L

#include <dirwarp.h>

#include "c_cases.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int passed;
static int failed;

#define CHECK(cond, ...)                                                       \
    do {                                                                       \
        if (cond) {                                                            \
            ++passed;                                                          \
        } else {                                                               \
            ++failed;                                                          \
            fprintf(stderr, "%s:%d: %s: ", __FILE__, __LINE__, #cond);         \
            fprintf(stderr, __VA_ARGS__);                                      \
            fputc('\n', stderr);                                               \
        }                                                                      \
    } while (0)

static int same(const char *a, size_t a_len, const struct field *b)
{
    return a_len == b->len && (a_len == 0 || memcmp(a, b->bytes, a_len) == 0);
}

/* The map of a case: the value decoded, or the variable when unset. */
static dirwarp_map *case_map(const struct field *value)
{
    dirwarp_map *map = NULL;
    if (field_is(value, "@unset")) {
        int set = -1;
        unsetenv("BUILD_PATH_PREFIX_MAP");
        CHECK(dirwarp_map_from_env(&map, &set, NULL) == DIRWARP_OK, "unset");
        CHECK(set == 0, "an unset variable counts as set");
        return map;
    }
    dirwarp_error err;
    CHECK(dirwarp_map_decode(value->bytes, value->len, &map, &err) ==
              DIRWARP_OK,
          "refused: %s", dirwarp_strerror(err.code));
    return map;
}

/* One rule of one case: the views, the caller's buffer and fresh storage
 * give the same bytes and the same element. */
static void check_rule(const dirwarp_map *map, int rule,
                       const struct field *name, const struct field *want,
                       const struct field *element, int line)
{
    const size_t want_element = strtoul(element->bytes, NULL, 10);
    dirwarp_parts p;
    CHECK(dirwarp_rewrite(map, rule, name->bytes, name->len, &p) == DIRWARP_OK,
          "line %d", line);
    char joined[1024];
    const size_t len = p.head_len + p.sep_len + p.tail_len;
    memcpy(joined, p.head, p.head_len);
    memcpy(joined + p.head_len, p.sep, p.sep_len);
    memcpy(joined + p.head_len + p.sep_len, p.tail, p.tail_len);
    CHECK(same(joined, len, want), "line %d rule %d: views", line, rule);
    CHECK(p.element == want_element, "line %d rule %d: element %zu", line, rule,
          p.element);
    if (p.element == 0)
        CHECK(p.tail == name->bytes && p.tail_len == name->len,
              "line %d: an unchanged name is not the name itself", line);

    /* Exactly the length is one byte short: the NUL needs room too. */
    char buf[1024];
    size_t out_len = 0;
    size_t got_element = 99;
    CHECK(dirwarp_rewrite_copy(map, rule, name->bytes, name->len, buf, len,
                               &out_len, &got_element) == DIRWARP_ERANGE &&
              out_len == len,
          "line %d rule %d: a buffer without room for the NUL", line, rule);
    CHECK(dirwarp_rewrite_copy(map, rule, name->bytes, name->len, buf, len + 1,
                               &out_len, &got_element) == DIRWARP_OK &&
              same(buf, out_len, want) && buf[out_len] == '\0' &&
              got_element == want_element,
          "line %d rule %d: copy", line, rule);

    char *out = NULL;
    CHECK(dirwarp_rewrite_alloc(map, rule, name->bytes, name->len, &out,
                                &out_len, NULL) == DIRWARP_OK &&
              same(out, out_len, want) && out[out_len] == '\0',
          "line %d rule %d: alloc", line, rule);
    dirwarp_free(out);
}

static void rewrite_case(struct field *f, size_t count, int line, void *data)
{
    (void)data;
    CHECK(count == 6, "line %d: %zu fields", line, count);
    dirwarp_map *map = case_map(&f[0]);
    if (map == NULL)
        return;
    check_rule(map, DIRWARP_RULE_STRINGS, &f[1], &f[2], &f[3], line);
    check_rule(map, DIRWARP_RULE_PATHS, &f[1], &f[4], &f[5], line);
    dirwarp_map_free(map);
}

static int code_of(const struct field *name)
{
    static const char *const names[] = {
        "OK", "ENOEQ", "EMANYEQ", "EESCAPE", "EENDESCAPE", "ENUL", "ENOMEM"};
    for (int i = 0; i < (int)(sizeof names / sizeof names[0]); ++i)
        if (field_is(name, names[i]))
            return i;
    return -1;
}

static void refused_case(struct field *f, size_t count, int line, void *data)
{
    (void)data;
    CHECK(count == 5, "line %d: %zu fields", line, count);
    dirwarp_map *map = (dirwarp_map *)&map; /* must become NULL */
    dirwarp_error err;
    const int code = dirwarp_map_decode(f[0].bytes, f[0].len, &map, &err);
    CHECK(code == code_of(&f[1]) && err.code == code, "line %d: code %d", line,
          code);
    CHECK(map == NULL, "line %d: a map for a refused value", line);
    CHECK(err.element == strtoul(f[2].bytes, NULL, 10), "line %d: element %zu",
          line, err.element);
    CHECK(err.byte == strtoul(f[3].bytes, NULL, 10), "line %d: byte %zu", line,
          err.byte);
    char *text = NULL;
    size_t len = 0;
    CHECK(dirwarp_describe_error(&err, f[0].bytes, f[0].len, &text, &len) ==
                  DIRWARP_OK &&
              same(text, len, &f[4]),
          "line %d: described as %s", line, text != NULL ? text : "(none)");
    dirwarp_free(text);
}

/* Every byte but NUL survives encoding, decoding and the pair accessor. */
static void check_encoding(void)
{
    char side[255];
    for (int i = 0; i < 255; ++i)
        side[i] = (char)(i + 1);
    char *enc = NULL;
    size_t enc_len = 0;
    CHECK(dirwarp_encode_side(side, sizeof side, &enc, &enc_len) == DIRWARP_OK,
          "encode");
    char value[1024];
    memcpy(value, enc, enc_len);
    value[enc_len] = '=';
    memcpy(value + enc_len + 1, enc, enc_len);
    dirwarp_free(enc);
    dirwarp_map *map = NULL;
    CHECK(dirwarp_map_decode(value, 2 * enc_len + 1, &map, NULL) == DIRWARP_OK,
          "decode the encoding");
    const char *r = NULL;
    const char *s = NULL;
    size_t r_len = 0;
    size_t s_len = 0;
    CHECK(dirwarp_map_size(map) == 1, "one element");
    CHECK(dirwarp_map_pair(map, 1, &r, &r_len, &s, &s_len) == DIRWARP_OK &&
              r_len == sizeof side && memcmp(r, side, r_len) == 0 &&
              s_len == sizeof side && memcmp(s, side, s_len) == 0,
          "the pair is not the bytes encoded");
    CHECK(dirwarp_map_pair(map, 0, &r, &r_len, &s, &s_len) == DIRWARP_EINVAL &&
              dirwarp_map_pair(map, 2, &r, &r_len, &s, &s_len) ==
                  DIRWARP_EINVAL,
          "elements count from 1 to the size");
    dirwarp_map_free(map);
}

/* A NUL is a byte of a name like any other. */
static void check_nul_in_names(void)
{
    dirwarp_map *map = NULL;
    CHECK(dirwarp_map_decode("/x=/a", 5, &map, NULL) == DIRWARP_OK, "decode");
    char out[16];
    size_t len = 0;
    CHECK(dirwarp_rewrite_copy(map, DIRWARP_RULE_STRINGS, "/a/\0b", 5, out,
                               sizeof out, &len, NULL) == DIRWARP_OK &&
              len == 5 && memcmp(out, "/x/\0b", 5) == 0,
          "strings rule after a NUL");
    CHECK(dirwarp_rewrite_copy(map, DIRWARP_RULE_STRINGS, "/a\0/b", 5, out,
                               sizeof out, &len, NULL) == DIRWARP_OK &&
              len == 5 && memcmp(out, "/a\0/b", 5) == 0,
          "a NUL right after the prefix is no boundary");
    CHECK(dirwarp_rewrite_copy(map, DIRWARP_RULE_PATHS, "/a/\0", 4, out,
                               sizeof out, &len, NULL) == DIRWARP_OK &&
              len == 4 && memcmp(out, "/x/\0", 4) == 0,
          "paths rule with a NUL component");
    dirwarp_map_free(map);
}

static void check_arguments(void)
{
    dirwarp_map *map = NULL;
    dirwarp_parts p;
    CHECK(dirwarp_map_decode(NULL, 1, &map, NULL) == DIRWARP_EINVAL,
          "a value without bytes");
    CHECK(dirwarp_map_decode(NULL, 0, &map, NULL) == DIRWARP_OK &&
              dirwarp_map_size(map) == 0,
          "the empty value may come without storage");
    CHECK(dirwarp_map_decode("a=b", 3, NULL, NULL) == DIRWARP_EINVAL,
          "nowhere to put the map");
    CHECK(dirwarp_rewrite(map, 3, "/a", 2, &p) == DIRWARP_EINVAL, "no rule 3");
    CHECK(dirwarp_rewrite(NULL, DIRWARP_RULE_STRINGS, "/a", 2, &p) ==
              DIRWARP_EINVAL,
          "no map");
    CHECK(dirwarp_rewrite(map, DIRWARP_RULE_PATHS, NULL, 2, &p) ==
              DIRWARP_EINVAL,
          "a name without bytes");
    CHECK(dirwarp_rewrite(map, DIRWARP_RULE_PATHS, NULL, 0, &p) == DIRWARP_OK &&
              p.tail_len == 0,
          "the empty name may come without storage");
    for (int code = -1; code < 12; ++code)
        CHECK(dirwarp_strerror(code) != NULL && *dirwarp_strerror(code) != '\0',
              "no text for %d", code);
    CHECK(strcmp(dirwarp_version(), DIRWARP_TEST_VERSION) == 0, "version %s",
          dirwarp_version());
    dirwarp_map_free(map);
    dirwarp_map_free(NULL);
    dirwarp_free(NULL);
}

/* The variable set, even to the empty value, counts as set. */
static void check_environment(void)
{
    dirwarp_map *map = NULL;
    int set = -1;
    setenv("BUILD_PATH_PREFIX_MAP", "", 1);
    CHECK(dirwarp_map_from_env(&map, &set, NULL) == DIRWARP_OK && set == 1 &&
              dirwarp_map_size(map) == 0,
          "empty variable");
    dirwarp_map_free(map);
    setenv("BUILD_PATH_PREFIX_MAP", "/x=/a:bad", 1);
    dirwarp_error err;
    CHECK(dirwarp_map_from_env(&map, &set, &err) == DIRWARP_ENOEQ &&
              err.element == 2 && map == NULL,
          "refused variable");
    unsetenv("BUILD_PATH_PREFIX_MAP");
}

int main(void)
{
    CHECK(read_cases("rewrite.tsv", rewrite_case, NULL) > 0, "rewrite.tsv");
    CHECK(read_cases("refused.tsv", refused_case, NULL) > 0, "refused.tsv");
    check_encoding();
    check_nul_in_names();
    check_arguments();
    check_environment();
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
