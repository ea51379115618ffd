// SPDX-License-Identifier: ISC
//
// c_api.cpp - the functions of <dirwarp.h>: arguments checked, storage
// failures turned into DIRWARP_ENOMEM, no exception let through.

#include <dirwarp.h>

#include "map_data.hpp"
#include "text.hpp"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

// A byte string given as pointer and length; a null pointer is allowed
// only with the length 0.
bool valid(const char *bytes, size_t len)
{
    return bytes != nullptr || len == 0;
}

// The name itself, also when it is empty: an unchanged result points at it.
std::string_view view(const char *bytes, size_t len)
{
    return {bytes, len};
}

// text in fresh storage from malloc, NUL-terminated.
int hand_out(const std::string &text, char **out, size_t *out_len)
{
    auto *copy = static_cast<char *>(malloc(text.size() + 1));
    if (copy == nullptr)
        return DIRWARP_ENOMEM;
    memcpy(copy, text.c_str(), text.size() + 1);
    *out = copy;
    if (out_len != nullptr)
        *out_len = text.size();
    return DIRWARP_OK;
}

// Runs make, which builds a std::string, and hands its result out.
template <typename Make>
int hand_out_made(Make &&make, char **out, size_t *out_len)
{
    if (out == nullptr)
        return DIRWARP_EINVAL;
    try {
        return hand_out(make(), out, out_len);
    } catch (const std::bad_alloc &) {
        return DIRWARP_ENOMEM;
    }
}

int decode(std::string_view value, dirwarp_map **map, dirwarp_error *err)
{
    dirwarp_error local{};
    dirwarp_error *e = err != nullptr ? err : &local;
    *e = dirwarp_error{};
    *map = nullptr;
    auto *made = new (std::nothrow) dirwarp_map;
    if (made == nullptr)
        return e->code = DIRWARP_ENOMEM;
    int code = DIRWARP_ENOMEM;
    try {
        code = dirwarp::lib::decode_into(*made, value, *e);
    } catch (const std::bad_alloc &) {
        code = DIRWARP_ENOMEM;
    }
    if (code != DIRWARP_OK) {
        delete made;
        e->code = code;
        return code;
    }
    *map = made;
    return DIRWARP_OK;
}

// The rewriting of the exported functions, called directly rather than
// through the exported symbols, which a call inside a shared library would
// reach through its procedure linkage table.
int rewrite(const dirwarp_map *map, int rule, const char *name, size_t len,
            dirwarp_parts *parts)
{
    if (map == nullptr || parts == nullptr || !valid(name, len))
        return DIRWARP_EINVAL;
    switch (rule) {
    case DIRWARP_RULE_STRINGS:
        *parts = dirwarp::lib::rewrite_strings(*map, view(name, len));
        return DIRWARP_OK;
    case DIRWARP_RULE_PATHS:
        *parts = dirwarp::lib::rewrite_paths(*map, view(name, len));
        return DIRWARP_OK;
    default:
        return DIRWARP_EINVAL;
    }
}

size_t size_of(const dirwarp_parts &p)
{
    return p.head_len + p.sep_len + p.tail_len;
}

void put(const dirwarp_parts &p, char *buf)
{
    // memcpy with a null pointer is undefined even for no bytes; the
    // separator is a lone "/" when there is one.
    if (p.head_len > 0)
        memcpy(buf, p.head, p.head_len);
    buf += p.head_len;
    if (p.sep_len > 0)
        *buf++ = '/';
    if (p.tail_len > 0)
        memcpy(buf, p.tail, p.tail_len);
    buf[p.tail_len] = '\0';
}

} // namespace

extern "C" {

const char *dirwarp_version(void)
{
    return DIRWARP_VERSION_TEXT;
}

const char *dirwarp_strerror(int code)
{
    return dirwarp::lib::code_text(code);
}

int dirwarp_map_decode(const char *value, size_t len, dirwarp_map **map,
                       dirwarp_error *err)
{
    if (map == nullptr || !valid(value, len)) {
        if (err != nullptr)
            *err = dirwarp_error{DIRWARP_EINVAL, 0, 0, 0, 0};
        return DIRWARP_EINVAL;
    }
    return decode(view(value, len), map, err);
}

int dirwarp_map_from_env(dirwarp_map **map, int *set, dirwarp_error *err)
{
    if (map == nullptr) {
        if (err != nullptr)
            *err = dirwarp_error{DIRWARP_EINVAL, 0, 0, 0, 0};
        return DIRWARP_EINVAL;
    }
    const char *value = getenv("BUILD_PATH_PREFIX_MAP");
    if (set != nullptr)
        *set = value != nullptr ? 1 : 0;
    return decode(value != nullptr ? std::string_view(value) : "", map, err);
}

void dirwarp_map_free(dirwarp_map *map)
{
    delete map;
}

size_t dirwarp_map_size(const dirwarp_map *map)
{
    return map != nullptr ? map->pairs.size() : 0;
}

int dirwarp_map_pair(const dirwarp_map *map, size_t element,
                     const char **replacement, size_t *replacement_len,
                     const char **source, size_t *source_len)
{
    if (map == nullptr || element == 0 || element > map->pairs.size())
        return DIRWARP_EINVAL;
    const dirwarp::paths::Pair &p = map->pairs[element - 1];
    if (replacement != nullptr)
        *replacement = p.dst.c_str();
    if (replacement_len != nullptr)
        *replacement_len = p.dst.size();
    if (source != nullptr)
        *source = p.src.c_str();
    if (source_len != nullptr)
        *source_len = p.src.size();
    return DIRWARP_OK;
}

int dirwarp_rewrite(const dirwarp_map *map, int rule, const char *name,
                    size_t len, dirwarp_parts *parts)
{
    return rewrite(map, rule, name, len, parts);
}

int dirwarp_rewrite_copy(const dirwarp_map *map, int rule, const char *name,
                         size_t len, char *buf, size_t size, size_t *out_len,
                         size_t *element)
{
    dirwarp_parts p{};
    if (out_len == nullptr || !valid(buf, size))
        return DIRWARP_EINVAL;
    if (const int code = rewrite(map, rule, name, len, &p); code != DIRWARP_OK)
        return code;
    *out_len = size_of(p);
    if (size_of(p) >= size)
        return DIRWARP_ERANGE;
    put(p, buf);
    if (element != nullptr)
        *element = p.element;
    return DIRWARP_OK;
}

int dirwarp_rewrite_alloc(const dirwarp_map *map, int rule, const char *name,
                          size_t len, char **out, size_t *out_len,
                          size_t *element)
{
    dirwarp_parts p{};
    if (out == nullptr)
        return DIRWARP_EINVAL;
    if (const int code = rewrite(map, rule, name, len, &p); code != DIRWARP_OK)
        return code;
    auto *result = static_cast<char *>(malloc(size_of(p) + 1));
    if (result == nullptr)
        return DIRWARP_ENOMEM;
    put(p, result);
    *out = result;
    if (out_len != nullptr)
        *out_len = size_of(p);
    if (element != nullptr)
        *element = p.element;
    return DIRWARP_OK;
}

int dirwarp_encode_side(const char *side, size_t len, char **out,
                        size_t *out_len)
{
    if (!valid(side, len))
        return DIRWARP_EINVAL;
    return hand_out_made(
        [&] { return dirwarp::lib::encode_side(view(side, len)); }, out,
        out_len);
}

int dirwarp_quote(const char *bytes, size_t len, char **out, size_t *out_len)
{
    if (!valid(bytes, len))
        return DIRWARP_EINVAL;
    return hand_out_made([&] { return dirwarp::lib::quote(view(bytes, len)); },
                         out, out_len);
}

int dirwarp_describe_error(const dirwarp_error *err, const char *value,
                           size_t len, char **out, size_t *out_len)
{
    if (err == nullptr || !valid(value, len))
        return DIRWARP_EINVAL;
    return hand_out_made(
        [&] { return dirwarp::lib::describe(*err, view(value, len)); }, out,
        out_len);
}

void dirwarp_free(void *p)
{
    free(p);
}

} // extern "C"
