// SPDX-License-Identifier: ISC
//
// c_api_0.cpp - the functions of version 0.1 whose structures have since
// grown, for the programs built against it: the shared library keeps them
// under the symbol version DIRWARP_0, beside the current ones under
// DIRWARP_0.2, and each calls the current one and copies the fields that
// 0.1 knew.  Programs built now never reach them.

#include <dirwarp.h>

#include <cstddef>

namespace {

struct error_0 {
    int code;
    size_t element;
    size_t offset;
    size_t length;
    size_t byte;
};

struct parts_0 {
    const char *head;
    size_t head_len;
    const char *sep;
    size_t sep_len;
    const char *tail;
    size_t tail_len;
    size_t element;
};

void narrow(const dirwarp_error &e, error_0 &old)
{
    old.code = e.code;
    old.element = e.element;
    old.offset = e.offset;
    old.length = e.length;
    old.byte = e.byte;
}

void narrow(const dirwarp_parts &p, parts_0 &old)
{
    old.head = p.head;
    old.head_len = p.head_len;
    old.sep = p.sep;
    old.sep_len = p.sep_len;
    old.tail = p.tail;
    old.tail_len = p.tail_len;
    old.element = p.element;
}

} // namespace

// The attribute is GCC's way, which survives link-time optimisation; clang
// 14 knows only the assembler directive.
#if defined(__clang__)
#define VERSION_0(name)
#define VERSION_0_ASM(name)                                                    \
    __asm__(".symver dirwarp_0_" #name ", dirwarp_" #name "@DIRWARP_0")
#else
#define VERSION_0(name) __attribute__((symver("dirwarp_" #name "@DIRWARP_0")))
#define VERSION_0_ASM(name) static_assert(true)
#endif

extern "C" {

VERSION_0(map_decode)
DIRWARP_API int dirwarp_0_map_decode(const char *value, size_t len,
                                     dirwarp_map **map, error_0 *err) noexcept
{
    dirwarp_error e{};
    const int code = dirwarp_map_decode(value, len, map, &e);
    if (err != nullptr)
        narrow(e, *err);
    return code;
}
VERSION_0_ASM(map_decode);

VERSION_0(map_from_env)
DIRWARP_API int dirwarp_0_map_from_env(dirwarp_map **map, int *set,
                                       error_0 *err) noexcept
{
    dirwarp_error e{};
    const int code = dirwarp_map_from_env(map, set, &e);
    if (err != nullptr)
        narrow(e, *err);
    return code;
}
VERSION_0_ASM(map_from_env);

VERSION_0(rewrite)
DIRWARP_API int dirwarp_0_rewrite(const dirwarp_map *map, int rule,
                                  const char *name, size_t len,
                                  parts_0 *parts) noexcept
{
    if (parts == nullptr)
        return DIRWARP_EINVAL;
    dirwarp_parts p{};
    const int code = dirwarp_rewrite(map, rule, name, len, &p);
    if (code == DIRWARP_OK)
        narrow(p, *parts);
    return code;
}
VERSION_0_ASM(rewrite);

VERSION_0(describe_error)
DIRWARP_API int dirwarp_0_describe_error(const error_0 *err, const char *value,
                                         size_t len, char **out,
                                         size_t *out_len) noexcept
{
    if (err == nullptr)
        return DIRWARP_EINVAL;
    const dirwarp_error e{err->code,   err->element, err->offset,
                          err->length, err->byte,    {}};
    return dirwarp_describe_error(&e, value, len, out, out_len);
}
VERSION_0_ASM(describe_error);

} // extern "C"
