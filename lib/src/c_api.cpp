// SPDX-License-Identifier: ISC
//
// c_api.cpp - the functions of <dirwarp.h>: arguments checked, and every
// exception turned into an error code, as none may cross into a C caller.

#include <dirwarp.h>

#include <dirwarp/map_format.hpp>

#include "map_data.hpp"
#include "text.hpp"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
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

// Runs body, which returns a dirwarp_code, and turns what it throws into
// one: running out of storage (a string too long for any storage
// included) is DIRWARP_ENOMEM; anything else can come only from arguments
// that passed the checks, such as an index past an end, and is
// DIRWARP_EINVAL.
template <typename Body> int guarded(Body &&body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc &) {
        return DIRWARP_ENOMEM;
    } catch (const std::length_error &) {
        return DIRWARP_ENOMEM;
    } catch (...) {
        return DIRWARP_EINVAL;
    }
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
int hand_out_made(Make &&make, char **out, size_t *out_len) noexcept
{
    if (out == nullptr)
        return DIRWARP_EINVAL;
    return guarded([&] { return hand_out(make(), out, out_len); });
}

// Fills *err, when there is one, for a fault in no one element.
int plain_error(int code, dirwarp_error *err)
{
    if (err != nullptr)
        *err = dirwarp_error{code, 0, 0, 0, 0, {}};
    return code;
}

int decode(std::string_view value, dirwarp_map **map, dirwarp_error *err)
{
    dirwarp_error local{};
    dirwarp_error *e = err != nullptr ? err : &local;
    *e = dirwarp_error{};
    *map = nullptr;
    dirwarp_map *made = nullptr;
    const int code = guarded([&] {
        made = new dirwarp_map;
        return dirwarp::lib::decode_into(*made, value, *e);
    });
    if (code != DIRWARP_OK) {
        delete made;
        // A record the decoder left half filled names no element.
        if (code == DIRWARP_ENOMEM || code == DIRWARP_EINVAL)
            *e = dirwarp_error{};
        e->code = code;
        return code;
    }
    *map = made;
    return DIRWARP_OK;
}

// The value that decodes to the pairs, or the place of the first NUL, which
// none can hold, as *err.
int encode_pairs(const char *const *sides, const size_t *lens, size_t count,
                 std::string &value, dirwarp_error &err)
{
    for (size_t i = 0; i < 2 * count; ++i) {
        const std::string_view side = view(sides[i], lens[i]);
        if (!valid(sides[i], lens[i]))
            return DIRWARP_EINVAL;
        if (const size_t nul = side.find('\0'); nul != std::string_view::npos) {
            err = dirwarp_error{DIRWARP_ENUL, i / 2 + 1, 0, 0, nul + 1, {}};
            return DIRWARP_ENUL;
        }
        if (i > 0)
            value += i % 2 == 1 ? '=' : ':';
        value += dirwarp::lib::encode_side(side);
    }
    return DIRWARP_OK;
}

// The rewriting of the exported functions, called directly rather than
// through the exported symbols, which a call inside a shared library would
// reach through its procedure linkage table.
int rewrite(const dirwarp_map *map, int rule, const char *name, size_t len,
            dirwarp_parts *parts) noexcept
{
    if (map == nullptr || parts == nullptr || !valid(name, len))
        return DIRWARP_EINVAL;
    return guarded([&] {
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
    });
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

int from_env(dirwarp_map **map, int *set, const char **value,
             dirwarp_error *err) noexcept
{
    if (map == nullptr)
        return plain_error(DIRWARP_EINVAL, err);
    const char *raw = dirwarp::environ_value();
    if (set != nullptr)
        *set = raw != nullptr ? 1 : 0;
    if (value != nullptr)
        *value = raw;
    return decode(raw != nullptr ? std::string_view(raw) : "", map, err);
}

int describe(const dirwarp_error *err, const char *value, size_t len,
             char **out, size_t *out_len) noexcept
{
    if (err == nullptr || !valid(value, len) ||
        !dirwarp::lib::fits(*err, view(value, len)))
        return DIRWARP_EINVAL;
    return hand_out_made(
        [&] { return dirwarp::lib::describe(*err, view(value, len)); }, out,
        out_len);
}

} // namespace

extern "C" {

const char *dirwarp_version(void) noexcept
{
    return DIRWARP_VERSION_TEXT;
}

const char *dirwarp_strerror(int code) noexcept
{
    return dirwarp::lib::code_text(code);
}

int dirwarp_map_decode(const char *value, size_t len, dirwarp_map **map,
                       dirwarp_error *err) noexcept
{
    if (map == nullptr || !valid(value, len))
        return plain_error(DIRWARP_EINVAL, err);
    return decode(view(value, len), map, err);
}

int dirwarp_map_from_env_value(dirwarp_map **map, int *set, const char **value,
                               dirwarp_error *err) noexcept
{
    return from_env(map, set, value, err);
}

int dirwarp_map_from_env(dirwarp_map **map, int *set,
                         dirwarp_error *err) noexcept
{
    return from_env(map, set, nullptr, err);
}

int dirwarp_map_from_pairs(const char *const *sides, const size_t *lens,
                           size_t count, dirwarp_map **map,
                           dirwarp_error *err) noexcept
{
    if (map == nullptr || (count > 0 && (sides == nullptr || lens == nullptr)))
        return plain_error(DIRWARP_EINVAL, err);
    *map = nullptr;
    std::string value;
    dirwarp_error fault{};
    const int code =
        guarded([&] { return encode_pairs(sides, lens, count, value, fault); });
    if (code == DIRWARP_ENUL) {
        if (err != nullptr)
            *err = fault;
        return code;
    }
    if (code != DIRWARP_OK)
        return plain_error(code, err);
    return decode(value, map, err);
}

void dirwarp_map_free(dirwarp_map *map) noexcept
{
    delete map;
}

size_t dirwarp_map_size(const dirwarp_map *map) noexcept
{
    return map != nullptr ? map->pairs.size() : 0;
}

int dirwarp_map_pair(const dirwarp_map *map, size_t element,
                     const char **replacement, size_t *replacement_len,
                     const char **source, size_t *source_len) noexcept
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
                    size_t len, dirwarp_parts *parts) noexcept
{
    return rewrite(map, rule, name, len, parts);
}

int dirwarp_rewrite_copy(const dirwarp_map *map, int rule, const char *name,
                         size_t len, char *buf, size_t size, size_t *out_len,
                         size_t *element) noexcept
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
                          size_t *element) noexcept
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

int dirwarp_unmap(const dirwarp_map *map, int rule, size_t element,
                  const char *name, size_t len, char **out,
                  size_t *out_len) noexcept
{
    if (map == nullptr || out == nullptr || !valid(name, len) ||
        (rule != DIRWARP_RULE_STRINGS && rule != DIRWARP_RULE_PATHS) ||
        element == 0 || element > map->pairs.size())
        return DIRWARP_EINVAL;
    return guarded([&]() -> int {
        const auto origin = dirwarp::lib::unmap(
            *map, rule == DIRWARP_RULE_STRINGS, element, view(name, len));
        if (!origin) {
            *out = nullptr;
            if (out_len != nullptr)
                *out_len = 0;
            return DIRWARP_OK;
        }
        return hand_out(*origin, out, out_len);
    });
}

int dirwarp_check(const dirwarp_map *map, const char *value, size_t len,
                  size_t first, char **out, size_t *out_len) noexcept
{
    if (map == nullptr || out == nullptr || !valid(value, len) || first == 0)
        return DIRWARP_EINVAL;
    return guarded([&]() -> int {
        const auto warnings =
            dirwarp::lib::check(*map, view(value, len), first);
        return warnings ? hand_out(*warnings, out, out_len) : DIRWARP_EINVAL;
    });
}

int dirwarp_encode_side(const char *side, size_t len, char **out,
                        size_t *out_len) noexcept
{
    if (!valid(side, len))
        return DIRWARP_EINVAL;
    return hand_out_made(
        [&] { return dirwarp::lib::encode_side(view(side, len)); }, out,
        out_len);
}

int dirwarp_quote(const char *bytes, size_t len, char **out,
                  size_t *out_len) noexcept
{
    if (!valid(bytes, len))
        return DIRWARP_EINVAL;
    return hand_out_made([&] { return dirwarp::lib::quote(view(bytes, len)); },
                         out, out_len);
}

int dirwarp_describe_error(const dirwarp_error *err, const char *value,
                           size_t len, char **out, size_t *out_len) noexcept
{
    return describe(err, value, len, out, out_len);
}

void dirwarp_free(void *p) noexcept
{
    free(p);
}

} // extern "C"
