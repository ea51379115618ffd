/* SPDX-License-Identifier: ISC */
/*
 * c_check.h - the checks of a test program in C: CHECK(cond, format, ...)
 * counts one, and says on standard error where and why it failed;
 * checks_done() prints the counts and gives the exit status.  For the one
 * file of a program that holds its main().
 */
#ifndef DIRWARP_TESTS_C_CHECK_H
#define DIRWARP_TESTS_C_CHECK_H

#include <stdio.h>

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

static inline int checks_done(void)
{
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}

#endif
