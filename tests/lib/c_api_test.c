/* SPDX-License-Identifier: ISC */
/*
 * c_api_test.c - the C interface over the shared tables of cases, through
 * all three ways of getting a result, and its contracts: lengths with every
 * buffer, NUL bytes in names, errors where the arguments are wrong.
 */
#define _POSIX_C_SOURCE 200809L

#include <dirwarp.h>

#include "c_cases.h"
#include "c_check.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Runs the dirwarp C interface over two files of cases and then over inputs written out here.
   Results go through CHECK, which counts a failure, reports it and carries on. main hands
   rewrite_case and refused_case to read_cases; rewrite_case builds a map and tests both rules with
   check_rule, which passes changed names on to check_unmap. check_unmap counts its finds in
   unmapped, so main can judge that number only after the table of rewrites has been read.
   BUILD_PATH_PREFIX_MAP is state shared by the whole process, so each function that reads it sets
   or unsets it first. */
static int same(const char *a, size_t a_len, const struct field *b)
{
    /* The lengths are compared first, so memcmp stays inside both sides. An empty result skips
       memcmp, because its pointer may be NULL and memcmp must not be given one even for zero
       bytes. */
    return a_len == b->len && (a_len == 0 || memcmp(a, b->bytes, a_len) == 0);
}

/* The map of a case: the value decoded, or the variable when unset. */
static dirwarp_map *case_map(const struct field *value)
{
    /* NULL until a call fills it in; rewrite_case drops the case when NULL comes back. */
    dirwarp_map *map = NULL;
    /* The marker stands in the table for a missing variable, which the text of a value cannot
       express: an empty field is the empty value. */
    if (field_is(value, "@unset")) {
        /* -1 is neither answer, so a call that leaves set unwritten fails the check below. */
        int set = -1;
        /* The test may inherit the variable from its caller, and then that value would be read
           instead of none. */
        unsetenv("BUILD_PATH_PREFIX_MAP");
        CHECK(dirwarp_map_from_env(&map, &set, NULL) == DIRWARP_OK, "unset");
        CHECK(set == 0, "an unset variable counts as set");
        return map;
    }
    /* Needs no initial value: CHECK evaluates its message arguments only when the condition is
       false, so err.code is read only after a refusal. */
    dirwarp_error err;
    CHECK(dirwarp_map_decode(value->bytes, value->len, &map, &err) ==
              DIRWARP_OK,
          "refused: %s", dirwarp_strerror(err.code));
    /* The caller owns the map and releases it with dirwarp_map_free. */
    return map;
}

/* The element that rewrote a name into joined gives back a name that it
 * rewrites into joined, by the same rule, or none where the guess cannot
 * find one (an empty source prefix by the paths rule, whose result keeps
 * the name as it was); unmapped counts the names given back. */
static int unmapped;

/* Goes there and back: asks dirwarp_unmap for an origin, rewrites that origin with the same map
   and rule, and compares bytes and element with what it started from. It does not compare the
   origin with the name in the table, since several names can end in the same result. */
static void check_unmap(const dirwarp_map *map, int rule, const char *joined,
                        size_t len, size_t element, int line)
{
    char *origin = NULL;
    size_t origin_len = 0;
    CHECK(dirwarp_unmap(map, rule, element, joined, len, &origin,
                        &origin_len) == DIRWARP_OK,
          "line %d rule %d: element %zu", line, rule, element);
    /* Success with a NULL origin is the answer "none" and no failure. A library that gave this
       answer for everything would pass here, which is why main sets a lower limit on unmapped. */
    if (origin == NULL)
        return;
    ++unmapped;
    char again[1024];
    size_t again_len = 0;
    size_t again_element = 0;
    /* The length is compared before memcmp reads len bytes of again. The element has to agree too,
       because another element could produce the same bytes. */
    CHECK(dirwarp_rewrite_copy(map, rule, origin, origin_len, again,
                               sizeof again, &again_len,
                               &again_element) == DIRWARP_OK &&
              again_len == len && memcmp(again, joined, len) == 0 &&
              again_element == element,
          "line %d rule %d: %s does not go back", line, rule, origin);
    dirwarp_free(origin);
}

/* One rule of one case: the views, the caller's buffer and fresh storage
 * give the same bytes and the same element. */
static void check_rule(const dirwarp_map *map, int rule,
                       const struct field *name, const struct field *want,
                       const struct field *element, int line)
{
    /* Fields end in a NUL byte, so strtoul can read them directly. 0 in this column means that no
       element applies. */
    const size_t want_element = strtoul(element->bytes, NULL, 10);
    dirwarp_parts p;
    CHECK(dirwarp_rewrite(map, rule, name->bytes, name->len, &p) == DIRWARP_OK,
          "line %d", line);
    char joined[1024];
    /* The result comes as three pieces with their own lengths, to be joined in the order head,
       sep, tail. For a result "/x/b" the three lengths add up to 4, with no NUL counted. */
    const size_t len = p.head_len + p.sep_len + p.tail_len;
    memcpy(joined, p.head, p.head_len);
    memcpy(joined + p.head_len, p.sep, p.sep_len);
    memcpy(joined + p.head_len + p.sep_len, p.tail, p.tail_len);
    CHECK(same(joined, len, want), "line %d rule %d: views", line, rule);
    CHECK(p.element == want_element, "line %d rule %d: element %zu", line, rule,
          p.element);
    /* Elements count from 1, so 0 says the name was left alone. The tail must then be the caller's
       own pointer, which proves that nothing was copied. Only a changed name has an element that
       can be undone. */
    if (p.element == 0)
        CHECK(p.tail == name->bytes && p.tail_len == name->len,
              "line %d: an unchanged name is not the name itself", line);
    else
        check_unmap(map, rule, joined, len, p.element, line);

    /* Exactly the length is one byte short: the NUL needs room too. */
    char buf[1024];
    size_t out_len = 0;
    /* Differs from 0, which is a valid answer, so an element left unwritten for an unchanged name
       does not pass as correct. */
    size_t got_element = 99;
    /* The refusal still has to report the length, from which a caller can work out the storage for
       a second try. For "/x/b" a buffer of 4 gives DIRWARP_ERANGE with out_len 4. */
    CHECK(dirwarp_rewrite_copy(map, rule, name->bytes, name->len, buf, len,
                               &out_len, &got_element) == DIRWARP_ERANGE &&
              out_len == len,
          "line %d rule %d: a buffer without room for the NUL", line, rule);
    /* One byte more is the smallest buffer that works, 5 for "/x/b". out_len leaves out the NUL,
       so buf[out_len] is where it must stand. */
    CHECK(dirwarp_rewrite_copy(map, rule, name->bytes, name->len, buf, len + 1,
                               &out_len, &got_element) == DIRWARP_OK &&
              same(buf, out_len, want) && buf[out_len] == '\0' &&
              got_element == want_element,
          "line %d rule %d: copy", line, rule);

    char *out = NULL;
    /* The last argument is NULL because the element is optional. The status is tested first, so
       out is looked at only after a success. */
    CHECK(dirwarp_rewrite_alloc(map, rule, name->bytes, name->len, &out,
                                &out_len, NULL) == DIRWARP_OK &&
              same(out, out_len, want) && out[out_len] == '\0',
          "line %d rule %d: alloc", line, rule);
    dirwarp_free(out);
}

/* Columns of a line: map, name, then result and element by the strings rule, then result and
   element by the paths rule. One map serves both rules. */
static void rewrite_case(struct field *f, size_t count, int line, void *data)
{
    (void)data;
    CHECK(count == 6, "line %d: %zu fields", line, count);
    dirwarp_map *map = case_map(&f[0]);
    /* case_map has already counted the failure, so the line is dropped without a second report. */
    if (map == NULL)
        return;
    check_rule(map, DIRWARP_RULE_STRINGS, &f[1], &f[2], &f[3], line);
    check_rule(map, DIRWARP_RULE_PATHS, &f[1], &f[4], &f[5], line);
    dirwarp_map_free(map);
}

/* The position in the list is the number of the code: "EESCAPE" is at index 3 and gives 3.
   refused_case compares that number with the library's, so the order of the names must follow the
   numbering. */
static int code_of(const struct field *name)
{
    static const char *const names[] = {
        "OK", "ENOEQ", "EMANYEQ", "EESCAPE", "EENDESCAPE", "ENUL", "ENOMEM"};
    for (int i = 0; i < (int)(sizeof names / sizeof names[0]); ++i)
        if (field_is(name, names[i]))
            return i;
    /* An unknown name gives -1 rather than 0, so a misspelling in the table is not taken for OK. */
    return -1;
}

/* Columns of a line: refused value, name of the code, element, byte, and the description expected
   for the error. */
static void refused_case(struct field *f, size_t count, int line, void *data)
{
    (void)data;
    CHECK(count == 5, "line %d: %zu fields", line, count);
    dirwarp_map *map = (dirwarp_map *)&map; /* must become NULL */
    dirwarp_error err;
    /* Kept because the returned code and err.code must both match the table and thus each other. */
    const int code = dirwarp_map_decode(f[0].bytes, f[0].len, &map, &err);
    CHECK(code == code_of(&f[1]) && err.code == code, "line %d: code %d", line,
          code);
    CHECK(map == NULL, "line %d: a map for a refused value", line);
    CHECK(err.element == strtoul(f[2].bytes, NULL, 10), "line %d: element %zu",
          line, err.element);
    /* Bytes count from 1 within the element: in "%z=b" the bad escape is at byte 1. A missing "="
       has no position and leaves 0. */
    CHECK(err.byte == strtoul(f[3].bytes, NULL, 10), "line %d: byte %zu", line,
          err.byte);
    char *text = NULL;
    size_t len = 0;
    /* The record holds only positions, so the value that was decoded has to be passed along for
       the text to quote it. */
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
    /* Starts at 1 to leave NUL out: side[0] is 1 and side[254] is 255. That takes in ":", "=" and
       "%", the bytes that have escapes. */
    for (int i = 0; i < 255; ++i)
        side[i] = (char)(i + 1);
    char *enc = NULL;
    size_t enc_len = 0;
    CHECK(dirwarp_encode_side(side, sizeof side, &enc, &enc_len) == DIRWARP_OK,
          "encode");
    /* Holds two encoded sides and a "=". With one extra byte for each of ":", "=" and "%" a side
       takes 258 bytes, and the value 517. */
    char value[1024];
    memcpy(value, enc, enc_len);
    /* This is the one bare "=" in the value, because those inside the sides are escaped. The
       decoder can therefore find where the first side ends. */
    value[enc_len] = '=';
    memcpy(value + enc_len + 1, enc, enc_len);
    dirwarp_free(enc);
    dirwarp_map *map = NULL;
    /* The value has no NUL at its end; the length alone says where it stops. */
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
    /* With one element, 0 and 2 are the nearest numbers on either side of the valid range. */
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
    /* Five bytes, one element: a leading "/a" becomes "/x". */
    CHECK(dirwarp_map_decode("/x=/a", 5, &map, NULL) == DIRWARP_OK, "decode");
    char out[16];
    size_t len = 0;
    /* The length is given as a number, since strlen would stop at the NUL and report 3 instead of
       5. */
    CHECK(dirwarp_rewrite_copy(map, DIRWARP_RULE_STRINGS, "/a/\0b", 5, out,
                               sizeof out, &len, NULL) == DIRWARP_OK &&
              len == 5 && memcmp(out, "/x/\0b", 5) == 0,
          "strings rule after a NUL");
    /* The byte after "/a" has to be a slash or the end of the name for the prefix to match. Here
       it is NUL, so the name comes back as it was. */
    CHECK(dirwarp_rewrite_copy(map, DIRWARP_RULE_STRINGS, "/a\0/b", 5, out,
                               sizeof out, &len, NULL) == DIRWARP_OK &&
              len == 5 && memcmp(out, "/a\0/b", 5) == 0,
          "a NUL right after the prefix is no boundary");
    /* The component after the last slash is a single NUL byte, and it has to survive the paths
       rule as well. */
    CHECK(dirwarp_rewrite_copy(map, DIRWARP_RULE_PATHS, "/a/\0", 4, out,
                               sizeof out, &len, NULL) == DIRWARP_OK &&
              len == 4 && memcmp(out, "/x/\0", 4) == 0,
          "paths rule with a NUL component");
    dirwarp_map_free(map);
}

/* Goes through wrong and borderline arguments. The rule throughout is that a NULL pointer is
   accepted with length 0 and refused with a greater length. */
static void check_arguments(void)
{
    dirwarp_map *map = NULL;
    dirwarp_parts p;
    CHECK(dirwarp_map_decode(NULL, 1, &map, NULL) == DIRWARP_EINVAL,
          "a value without bytes");
    /* The empty map made here is the one the calls below use, so this step has to come before
       them. */
    CHECK(dirwarp_map_decode(NULL, 0, &map, NULL) == DIRWARP_OK &&
              dirwarp_map_size(map) == 0,
          "the empty value may come without storage");
    CHECK(dirwarp_map_decode("a=b", 3, NULL, NULL) == DIRWARP_EINVAL,
          "nowhere to put the map");
    /* Map and name are valid, which leaves the rule number as the only reason for the refusal. */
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
    /* Starts at -1 so that a negative number is asked for too. Callers such as case_map print the
       text without a test for NULL, so there has to be one for any of these numbers. */
    for (int code = -1; code < 12; ++code)
        CHECK(dirwarp_strerror(code) != NULL && *dirwarp_strerror(code) != '\0',
              "no text for %d", code);
    CHECK(strcmp(dirwarp_version(), DIRWARP_TEST_VERSION) == 0, "version %s",
          dirwarp_version());
    dirwarp_map_free(map);
    /* Releasing NULL must do nothing, as with free. No result is counted here; a fault would show
       as a crash. */
    dirwarp_map_free(NULL);
    dirwarp_free(NULL);
}

/* The variable set, even to the empty value, counts as set. */
static void check_environment(void)
{
    dirwarp_map *map = NULL;
    int set = -1;
    /* The last argument makes setenv replace a value that is already there. Set but empty gives
       set == 1 with a map of size 0, whereas an unset variable gives set == 0. */
    setenv("BUILD_PATH_PREFIX_MAP", "", 1);
    CHECK(dirwarp_map_from_env(&map, &set, NULL) == DIRWARP_OK && set == 1 &&
              dirwarp_map_size(map) == 0,
          "empty variable");
    /* map keeps its old address after this, so the test for NULL below shows that the refused call
       cleared it. */
    dirwarp_map_free(map);
    /* "bad" has no "=", and as the second piece it is reported as element 2. */
    setenv("BUILD_PATH_PREFIX_MAP", "/x=/a:bad", 1);
    dirwarp_error err;
    CHECK(dirwarp_map_from_env(&map, &set, &err) == DIRWARP_ENOEQ &&
              err.element == 2 && map == NULL,
          "refused variable");
    unsetenv("BUILD_PATH_PREFIX_MAP");
}

/* The names an element can have made, and those it cannot. */
static void check_unmap_arguments(void)
{
    dirwarp_map *map = NULL;
    /* The source of element 2, "/a/b", lies below that of element 1, "/a". Names under "/a/b"
       match both, and the later element decides. */
    CHECK(dirwarp_map_decode("/x=/a:/y=/a/b", 13, &map, NULL) == DIRWARP_OK,
          "decode");
    /* Both outputs start with wrong contents, so the checks below pass only if the call writes
       them. */
    char *out = (char *)&out;
    size_t len = 9;
    /* Element 2 turns "/y" back into "/a/b", so "/y/c" comes from "/a/b/c", six bytes long. */
    CHECK(dirwarp_unmap(map, DIRWARP_RULE_STRINGS, 2, "/y/c", 4, &out, &len) ==
                  DIRWARP_OK &&
              strcmp(out, "/a/b/c") == 0 && len == 6,
          "element 2 of /y/c: %s", out != NULL ? out : "(none)");
    dirwarp_free(out);
    /* /a/b/c is element 2's, not element 1's. */
    CHECK(dirwarp_unmap(map, DIRWARP_RULE_PATHS, 1, "/x/b/c", 6, &out, &len) ==
                  DIRWARP_OK &&
              out == NULL && len == 0,
          "element 1 gave %s", out != NULL ? out : "(none)");
    /* "/xb" starts with "/x", but the next byte is no slash, so element 1 cannot have made it. */
    CHECK(dirwarp_unmap(map, DIRWARP_RULE_STRINGS, 1, "/xb", 3, &out, NULL) ==
                  DIRWARP_OK &&
              out == NULL,
          "no boundary");
    /* Each call has one thing wrong: element 0, element 3 of two, rule 3, a missing name, a
       missing place for the result, a missing map. The chain stops at the first wrong answer and
       counts as one check. */
    CHECK(dirwarp_unmap(map, DIRWARP_RULE_PATHS, 0, "/x", 2, &out, NULL) ==
                  DIRWARP_EINVAL &&
              dirwarp_unmap(map, DIRWARP_RULE_PATHS, 3, "/x", 2, &out, NULL) ==
                  DIRWARP_EINVAL &&
              dirwarp_unmap(map, 3, 1, "/x", 2, &out, NULL) == DIRWARP_EINVAL &&
              dirwarp_unmap(map, DIRWARP_RULE_PATHS, 1, NULL, 2, &out, NULL) ==
                  DIRWARP_EINVAL &&
              dirwarp_unmap(map, DIRWARP_RULE_PATHS, 1, "/x", 2, NULL, NULL) ==
                  DIRWARP_EINVAL &&
              dirwarp_unmap(NULL, DIRWARP_RULE_PATHS, 1, "/x", 2, &out, NULL) ==
                  DIRWARP_EINVAL,
          "arguments");
    dirwarp_map_free(map);
}

/* The warnings about a map, from the first element asked for on; none
 * for a value that is not the map's. */
static void check_check(void)
{
    /* The empty piece between the two colons is not numbered, so " /y=/a" is element 2 and the
       last piece is element 3. */
    static const char value[] = "/x=/a:: /y=/a:=/b\001";
    dirwarp_map *map = NULL;
    CHECK(dirwarp_map_decode(value, strlen(value), &map, NULL) == DIRWARP_OK,
          "decode");
    char *text = NULL;
    size_t len = 0;
    /* Elements 1 and 2 share the source "/a" and the later one wins, so element 1 has no effect.
       Each warning ends in a newline, and they come in the order of the elements. */
    CHECK(dirwarp_check(map, value, strlen(value), 1, &text, &len) ==
                  DIRWARP_OK &&
              strcmp(text,
                     "element 1 \"/x=/a\": it never decides: element 2, "
                     "later, matches every name it matches\n"
                     "element 2 \" /y=/a\": the replacement prefix begins "
                     "with a blank\n"
                     "element 3 \"=/b\\001\": the source prefix holds the "
                     "control byte \"\\001\"\n") == 0 &&
              len == strlen(text),
          "warnings: %s", text != NULL ? text : "(none)");
    dirwarp_free(text);
    /* Cleared so that the next message cannot print storage already released. */
    text = NULL;
    CHECK(dirwarp_check(map, value, strlen(value), 3, &text, NULL) ==
                  DIRWARP_OK &&
              strncmp(text, "element 3 ", 10) == 0,
          "from element 3: %s", text != NULL ? text : "(none)");
    dirwarp_free(text);
    text = NULL;
    /* 4 is one past the last element and still allowed. The answer is an empty string, not NULL,
       and has to be released like the others. */
    CHECK(dirwarp_check(map, value, strlen(value), 4, &text, &len) ==
                  DIRWARP_OK &&
              strcmp(text, "") == 0 && len == 0,
          "past the last element");
    dirwarp_free(text);
    /* The variable's own address serves as a mark that no allocation can return. These refused
       calls must leave it in place, unlike dirwarp_map_decode, which sets its map to NULL. */
    text = (char *)&text;
    /* In turn: a value the map was not made from, a start at element 0, no map, and a length
       without bytes. */
    CHECK(dirwarp_check(map, "/x=/a", 5, 1, &text, NULL) == DIRWARP_EINVAL &&
              dirwarp_check(map, value, strlen(value), 0, &text, NULL) ==
                  DIRWARP_EINVAL &&
              dirwarp_check(NULL, value, strlen(value), 1, &text, NULL) ==
                  DIRWARP_EINVAL &&
              dirwarp_check(map, NULL, 1, 1, &text, NULL) == DIRWARP_EINVAL &&
              text == (char *)&text,
          "arguments");
    dirwarp_map_free(map);
}

/* Records that do not belong to their value are refused, never read past
 * it; the record dirwarp_map_decode gives is described. */
static void check_describe_records(void)
{
    static const struct {
        const char *value;
        /* The initialisers give code, element, offset, length, byte and the reserved area. In
           "x=y:ab", offset 4 and length 2 do point at "ab", but that is element 2, so a record
           that says element 1 is refused. */
        dirwarp_error err;
    } bad[] = {
        {"ab", {DIRWARP_EESCAPE, 1, 0, 100, 50, {0}}}, /* past the value */
        {"ab", {DIRWARP_ENOEQ, 1, 3, 0, 0, {0}}},      /* offset past it */
        {"ab", {DIRWARP_ENOEQ, 1, 0, 1, 0, {0}}},      /* half an element */
        {"ab", {DIRWARP_ENOEQ, 2, 0, 2, 0, {0}}},      /* the wrong number */
        {"x=y:ab", {DIRWARP_ENOEQ, 1, 4, 2, 0, {0}}},  /* the second one */
        {"a:b", {DIRWARP_ENOEQ, 1, 0, 3, 0, {0}}},     /* two elements */
        {"a=b", {DIRWARP_ENOEQ, 1, 0, 3, 0, {0}}},     /* it has an "=" */
        {"ab", {DIRWARP_ENOEQ, 1, 0, 2, 1, {0}}},      /* a byte for ENOEQ */
        {"a%", {DIRWARP_EESCAPE, 1, 0, 2, 2, {0}}},    /* no byte after % */
        {"a%x", {DIRWARP_EESCAPE, 1, 0, 3, 1, {0}}},   /* not at the % */
        {"a%=b", {DIRWARP_EENDESCAPE, 1, 0, 4, 0, {0}}},
        {"a=b=c", {DIRWARP_EMANYEQ, 1, 0, 5, 2, {0}}}, /* the first "=" */
        {"ab", {DIRWARP_ENUL, 1, 0, 2, 1, {0}}},       /* no NUL there */
        {"ab", {DIRWARP_ENOMEM, 1, 0, 2, 0, {0}}},     /* names an element */
        {"ab", {DIRWARP_OK, 0, 0, 1, 0, {0}}},
        {"ab", {99, 0, 0, 0, 0, {0}}},
        {"ab", {-1, 0, 0, 0, 0, {0}}},
        {"", {DIRWARP_ENOEQ, 1, 0, 0, 0, {0}}},
    };
    for (size_t i = 0; i < sizeof bad / sizeof bad[0]; ++i) {
        char *text = (char *)&text; /* must be left alone */
        CHECK(dirwarp_describe_error(&bad[i].err, bad[i].value,
                                     strlen(bad[i].value), &text,
                                     NULL) == DIRWARP_EINVAL &&
                  text == (char *)&text,
              "record %zu taken", i);
    }
    /* Running out of memory belongs to no element, so the record is valid with zeros. The same
       code with element 1 is refused in the table above. */
    const dirwarp_error nomem = {DIRWARP_ENOMEM, 0, 0, 0, 0, {0}};
    char *text = NULL;
    CHECK(dirwarp_describe_error(&nomem, "ab", 2, &text, NULL) == DIRWARP_OK &&
              strcmp(text, "out of memory") == 0,
          "a fault in no element: %s", text != NULL ? text : "(none)");
    dirwarp_free(text);
    CHECK(dirwarp_describe_error(NULL, "ab", 2, &text, NULL) ==
                  DIRWARP_EINVAL &&
              dirwarp_describe_error(&nomem, "ab", 2, NULL, NULL) ==
                  DIRWARP_EINVAL,
          "no record or nowhere to put the text");
}

/* Pairs go in as they are: any bytes but NUL, empty sides included. */
static void check_from_pairs(void)
{
    char every[255];
    for (int i = 0; i < 255; ++i)
        every[i] = (char)(i + 1);
    /* Two strings make a pair, the replacement before the source. The count handed over is
       therefore 4 for these eight strings. */
    const char *sides[] = {"/x", "/a", every, every, "", "", "/y", "/a:b=c%"};
    /* Runs parallel to sides. The lengths are required because the array of 255 bytes has no NUL
       at its end. */
    const size_t lens[] = {2, 2, sizeof every, sizeof every, 0, 0, 2, 7};
    dirwarp_map *map = NULL;
    /* Filled with values other than zero, so a field the library leaves alone does not pass for a
       cleared one. */
    dirwarp_error err = {-1, 9, 9, 9, 9, {9, 9, 9, 9}};
    CHECK(dirwarp_map_from_pairs(sides, lens, 4, &map, &err) == DIRWARP_OK &&
              dirwarp_map_size(map) == 4,
          "pairs refused: %d", err.code);
    /* Steps over two strings at a time while the pairs count from 1: i = 6 is pair 4. */
    for (size_t i = 0; i < 8; i += 2) {
        const char *r = NULL;
        const char *s = NULL;
        size_t r_len = 0;
        size_t s_len = 0;
        CHECK(dirwarp_map_pair(map, i / 2 + 1, &r, &r_len, &s, &s_len) ==
                      DIRWARP_OK &&
                  r_len == lens[i] && memcmp(r, sides[i], r_len) == 0 &&
                  s_len == lens[i + 1] && memcmp(s, sides[i + 1], s_len) == 0,
              "pair %zu is not as given", i / 2 + 1);
    }
    char out[64];
    size_t len = 0;
    size_t element = 0;
    /* "/a" of pair 1 does not match, since a colon follows it. Pair 4 matches with its ":", "="
       and "%" taken literally, where a value for decoding would need escapes. */
    CHECK(dirwarp_rewrite_copy(map, DIRWARP_RULE_STRINGS, "/a:b=c%/f", 9, out,
                               sizeof out, &len, &element) == DIRWARP_OK &&
              strcmp(out, "/y/f") == 0 && element == 4,
          "the last pair decides: %s", out);
    dirwarp_map_free(map);

    /* The source of pair 2 has its NUL as the third byte, which is reported as byte 3. Offset and
       length stay 0 because there is no joined value they could point into. */
    const char *nul[] = {"/x", "/a", "/y", "/b\0c"};
    const size_t nul_lens[] = {2, 2, 2, 4};
    /* Not NULL on purpose, so the check shows that the refusal clears it. */
    map = (dirwarp_map *)&map;
    CHECK(dirwarp_map_from_pairs(nul, nul_lens, 2, &map, &err) ==
                  DIRWARP_ENUL &&
              map == NULL && err.code == DIRWARP_ENUL && err.element == 2 &&
              err.byte == 3 && err.offset == 0 && err.length == 0 &&
              err.reserved[0] == 0,
          "a NUL in pair 2: element %zu byte %zu", err.element, err.byte);
    /* With a count of 0 both arrays may be NULL, and the result is an empty map. */
    CHECK(dirwarp_map_from_pairs(NULL, NULL, 0, &map, NULL) == DIRWARP_OK &&
              dirwarp_map_size(map) == 0,
          "no pairs");
    dirwarp_map_free(map);
    const char *no_bytes[] = {"/x", NULL};
    const size_t no_lens[] = {2, 1};
    /* The third call goes wrong inside a pair, at a NULL string of length 1, yet it is a fault of
       the arguments: element must return to 0 from the 2 of the refusal before. */
    CHECK(dirwarp_map_from_pairs(NULL, lens, 1, &map, NULL) == DIRWARP_EINVAL &&
              dirwarp_map_from_pairs(sides, lens, 1, NULL, NULL) ==
                  DIRWARP_EINVAL &&
              dirwarp_map_from_pairs(no_bytes, no_lens, 1, &map, &err) ==
                  DIRWARP_EINVAL &&
              err.code == DIRWARP_EINVAL && err.element == 0,
          "missing arguments");
}

/* The variable is read once, and the value read is the one handed back. */
static void check_environment_value(void)
{
    dirwarp_map *map = NULL;
    /* Points at a real string, so NULL can only come from the call. */
    const char *value = "not written";
    int set = -1;
    unsetenv("BUILD_PATH_PREFIX_MAP");
    CHECK(dirwarp_map_from_env_value(&map, &set, &value, NULL) == DIRWARP_OK &&
              set == 0 && value == NULL,
          "unset");
    dirwarp_map_free(map);
    setenv("BUILD_PATH_PREFIX_MAP", "/x=/a:%z=b", 1);
    dirwarp_error err;
    /* The addresses are compared, not the text: value is the environment's own string. It stays
       usable only until the variable changes, so unsetenv has to wait until the error has been
       described. */
    CHECK(dirwarp_map_from_env_value(&map, &set, &value, &err) ==
                  DIRWARP_EESCAPE &&
              set == 1 && value == getenv("BUILD_PATH_PREFIX_MAP"),
          "refused value not handed back");
    char *text = NULL;
    CHECK(dirwarp_describe_error(&err, value, strlen(value), &text, NULL) ==
                  DIRWARP_OK &&
              strcmp(text, "element 2 \"%z=b\": \"%z\" at byte 1 is no escape "
                           "(%. is \":\", %+ is \"=\", %# is \"%\")") == 0,
          "described as %s", text != NULL ? text : "(none)");
    dirwarp_free(text);
    unsetenv("BUILD_PATH_PREFIX_MAP");
}

/* The header's version is the library's, and the reserved areas come back
 * as zeros. */
static void check_version_and_reserved(void)
{
    /* Built from the header's numbers, while dirwarp_version() answers from the library, so a
       header and a library that do not belong together are noticed. */
    char version[32];
    snprintf(version, sizeof version, "%d.%d.%d", DIRWARP_VERSION_MAJOR,
             DIRWARP_VERSION_MINOR, DIRWARP_VERSION_PATCH);
    CHECK(strcmp(version, dirwarp_version()) == 0, "header %s, library %s",
          version, dirwarp_version());
    /* Two decimal digits each for minor and patch: 1.2.3 gives 10203. The lower limit of 200 is
       version 0.2.0. */
    CHECK(DIRWARP_VERSION == DIRWARP_VERSION_MAJOR * 10000 +
                                 DIRWARP_VERSION_MINOR * 100 +
                                 DIRWARP_VERSION_PATCH &&
              DIRWARP_VERSION >= 200,
          "DIRWARP_VERSION %d", DIRWARP_VERSION);
    dirwarp_error err;
    /* Fills the record with bytes other than zero, so the reserved area reads as 0 only if the
       library writes it. */
    memset(&err, 0x55, sizeof err);
    dirwarp_map *map = NULL;
    CHECK(dirwarp_map_decode("a=b:c", 5, &map, &err) == DIRWARP_ENOEQ &&
              err.reserved[0] == 0 && err.reserved[3] == 0,
          "the error's reserved area");
    CHECK(dirwarp_map_decode("/x=/a", 5, &map, NULL) == DIRWARP_OK, "decode");
    dirwarp_parts p;
    /* Relies on the two rules having neighbouring numbers, strings first. */
    for (int rule = DIRWARP_RULE_STRINGS; rule <= DIRWARP_RULE_PATHS; ++rule) {
        memset(&p, 0x55, sizeof p);
        CHECK(dirwarp_rewrite(map, rule, "/a/b", 4, &p) == DIRWARP_OK &&
                  p.reserved[0] == 0 && p.reserved[3] == 0,
              "the parts' reserved area, rule %d", rule);
        /* Filled again because the call before has left zeros in the reserved area. */
        memset(&p, 0x55, sizeof p);
        /* "/b" does not match "/a", so this covers the result for an unchanged name. */
        CHECK(dirwarp_rewrite(map, rule, "/b", 2, &p) == DIRWARP_OK &&
                  p.reserved[0] == 0 && p.reserved[3] == 0,
              "the reserved area of an unchanged name, rule %d", rule);
    }
    dirwarp_map_free(map);
}

int main(void)
{
    /* read_cases gives -1 for a file it cannot open and 0 for one without cases. Asking for more
       than 0 keeps a missing table from passing unnoticed. */
    CHECK(read_cases("rewrite.tsv", rewrite_case, NULL) > 0, "rewrite.tsv");
    CHECK(read_cases("refused.tsv", refused_case, NULL) > 0, "refused.tsv");
    /* Needs at least 101 origins found, and the count is complete only after rewrite.tsv has been
       read. */
    CHECK(unmapped > 100, "only %d names unmapped", unmapped);
    check_unmap_arguments();
    check_check();
    check_encoding();
    check_nul_in_names();
    check_arguments();
    check_environment();
    check_describe_records();
    check_from_pairs();
    check_environment_value();
    check_version_and_reserved();
    return checks_done();
}
