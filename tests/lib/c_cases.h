/* SPDX-License-Identifier: ISC */
/*
 * c_cases.h - the shared tables of cases under tests/cases/, read from C
 * for the tests of the C interface.
 */
#ifndef DIRWARP_TESTS_C_CASES_H
#define DIRWARP_TESTS_C_CASES_H

#include <stddef.h>

/* One field of a case line, its escapes decoded, followed by a NUL byte
 * so that numbers can be read from it. */
struct field {
    char bytes[512];
    size_t len;
};

/* Calls use(fields, count, line, data) for every case line of the file
 * DIRWARP_CASES_DIR/name; returns the number of lines read, or -1 when the
 * file cannot be read. */
int read_cases(const char *name,
               void (*use)(struct field *fields, size_t count, int line,
                           void *data),
               void *data);

/* Whether f holds exactly the NUL-terminated text s. */
int field_is(const struct field *f, const char *s);

#endif
