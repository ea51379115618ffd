// SPDX-License-Identifier: ISC
//
// fail_alloc.cpp - preloaded into a tool to make its storage run out.
//
// With DIRWARP_FAIL_ALLOC=N in the environment the first N allocations of
// the process succeed and every later one fails with ENOMEM.

#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *ptr, size_t size);
}

namespace {

long budget = -2; // -2: not read yet; -1: no limit

bool granted()
{
    if (budget == -2) {
        const char *value = getenv("DIRWARP_FAIL_ALLOC");
        budget = value == nullptr ? -1 : atol(value);
    }
    if (budget < 0)
        return true;
    if (budget == 0) {
        errno = ENOMEM;
        return false;
    }
    --budget;
    return true;
}

} // namespace

extern "C" {

void *malloc(size_t size)
{
    return granted() ? __libc_malloc(size) : nullptr;
}

void *calloc(size_t count, size_t size)
{
    return granted() ? __libc_calloc(count, size) : nullptr;
}

void *realloc(void *ptr, size_t size)
{
    return granted() ? __libc_realloc(ptr, size) : nullptr;
}
}
