/* SPDX-License-Identifier: ISC */
/*
 * c_cases.c - reads the TAB-separated case files, with their escapes.
 */
#include "c_cases.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Splits the lines of a case file at their TABs, decodes the escapes and hands the fields to a
   callback. read_cases reads and splits, unescape fills one field, and hex_digit serves its \xHH
   branch. Splitting comes before decoding, so an escaped TAB stays inside its field. The array of
   fields is reused from line to line, so a callback must copy what it wants to keep. */
static int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

/* The bytes of text[0, len) with \\ \t \n \r \xHH decoded into f. */
static void unescape(const char *text, size_t len, struct field *f)
{
    f->len = 0;
    /* Keeps one byte for the NUL: a field holds at most 511 bytes, and the rest is dropped. */
    for (size_t i = 0; i < len && f->len + 1 < sizeof f->bytes; ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < len) {
            switch (text[++i]) {
            case 't':
                c = '\t';
                break;
            case 'n':
                c = '\n';
                break;
            case 'r':
                c = '\r';
                break;
            case 'x':
                /* \x41 gives 4 * 16 + 1 = 65. */
                c = (char)(hex_digit(text[i + 1]) * 16 +
                           hex_digit(text[i + 2]));
                i += 2;
                break;
            default:
                c = text[i];
                break;
            }
        }
        f->bytes[f->len++] = c;
    }
    f->bytes[f->len] = '\0';
}

int read_cases(const char *name,
               void (*use)(struct field *fields, size_t count, int line,
                           void *data),
               void *data)
{
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", DIRWARP_CASES_DIR, name);
    FILE *in = fopen(path, "rb");
    if (in == NULL)
        return -1;
    char text[4096];
    int line = 0;
    int cases = 0;
    struct field fields[8];
    while (fgets(text, sizeof text, in) != NULL) {
        /* Counted before lines are skipped, so messages show the number in the file. */
        ++line;
        size_t len = strcspn(text, "\n");
        if (len == 0 || text[0] == '#')
            continue;
        size_t count = 0;
        size_t start = 0;
        for (;;) {
            const char *tab = memchr(text + start, '\t', len - start);
            const size_t end = tab != NULL ? (size_t)(tab - text) : len;
            /* Fields after the eighth are dropped and not counted. */
            if (count < 8)
                unescape(text + start, end - start, &fields[count++]);
            if (tab == NULL)
                break;
            start = end + 1;
        }
        use(fields, count, line, data);
        ++cases;
    }
    fclose(in);
    return cases;
}

int field_is(const struct field *f, const char *s)
{
    return f->len == strlen(s) && memcmp(f->bytes, s, f->len) == 0;
}
