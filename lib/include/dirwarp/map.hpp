// SPDX-License-Identifier: ISC
//
// dirwarp/map.hpp - the C++ interface of libdirwarp: a decoded
// BUILD_PATH_PREFIX_MAP value and the two rules that rewrite names by it.
//
// A thin layer over <dirwarp.h>: views and values, no global state, and no
// exception that a caller needs to catch.  Decoding gives a result that
// holds either a map or the reason the value was refused; rewriting a name
// gives views into the map and the name, so it uses no storage at all.

#ifndef DIRWARP_MAP_HPP
#define DIRWARP_MAP_HPP

#include <dirwarp.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace dirwarp {

enum class rule { strings = DIRWARP_RULE_STRINGS, paths = DIRWARP_RULE_PATHS };

// Why and where a value was refused: the element (from 1), the byte in it
// (from 1; 0 when no single byte is at fault) and the rule broken.
struct map_error {
    int code = DIRWARP_OK; // a dirwarp_code
    size_t element = 0;
    size_t offset = 0; // where the element begins in the value
    size_t length = 0; // of the element
    size_t byte = 0;

    [[nodiscard]] const char *reason() const { return dirwarp_strerror(code); }
};

// A value or the error that kept it from being made.
template <typename T> class result {
  public:
    // Implicit, so that a function returns either a value or an error.
    // cppcheck-suppress noExplicitConstructor
    result(T value) : state_(std::move(value)) {} // NOLINT
    // cppcheck-suppress noExplicitConstructor
    result(map_error error) : state_(error) {} // NOLINT

    [[nodiscard]] bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }
    T &value() & { return std::get<0>(state_); }
    const T &value() const & { return std::get<0>(state_); }
    T &&value() && { return std::get<0>(std::move(state_)); }
    T &operator*() & { return value(); }
    const T &operator*() const & { return value(); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }
    [[nodiscard]] const map_error &error() const { return std::get<1>(state_); }

  private:
    std::variant<T, map_error> state_;
};

// One element: the replacement prefix and the source prefix, decoded.
struct pair {
    std::string_view replacement;
    std::string_view source;
};

// A rewritten name as views: head + sep + tail.  Without a match, element
// is 0 and tail is the name itself.
struct rewritten {
    std::string_view head;
    std::string_view sep;
    std::string_view tail;
    size_t element = 0; // the element that decided, from 1

    [[nodiscard]] bool matched() const { return element != 0; }
    [[nodiscard]] size_t size() const
    {
        return head.size() + sep.size() + tail.size();
    }
    void append_to(std::string &out) const
    {
        out.append(head).append(sep).append(tail);
    }
    [[nodiscard]] std::string str() const
    {
        std::string out;
        out.reserve(size());
        append_to(out);
        return out;
    }
};

// A decoded map.  Moving is cheap; copies are not offered.
class map {
  public:
    // The map of value, or why it is refused.
    static result<map> decode(std::string_view value)
    {
        dirwarp_map *m = nullptr;
        dirwarp_error e{};
        if (dirwarp_map_decode(value.data(), value.size(), &m, &e) !=
            DIRWARP_OK)
            return from_c(e);
        return map(m, true);
    }

    // The map of BUILD_PATH_PREFIX_MAP; is_set() tells an unset variable
    // from an empty one.
    static result<map> from_environ()
    {
        dirwarp_map *m = nullptr;
        int set = 0;
        dirwarp_error e{};
        if (dirwarp_map_from_env(&m, &set, &e) != DIRWARP_OK)
            return from_c(e);
        return map(m, set != 0);
    }

    // Whether the value was there at all (false only for an unset variable).
    [[nodiscard]] bool is_set() const { return set_; }

    [[nodiscard]] size_t size() const { return dirwarp_map_size(get()); }

    // Element i, counting from 1 in value order.
    [[nodiscard]] pair at(size_t element) const
    {
        const char *r = nullptr;
        const char *s = nullptr;
        size_t r_len = 0;
        size_t s_len = 0;
        (void)dirwarp_map_pair(get(), element, &r, &r_len, &s, &s_len);
        return pair{{r, r_len}, {s, s_len}};
    }

    // name rewritten by the strings rule of dirwarp-strings.
    [[nodiscard]] rewritten strings(std::string_view name) const
    {
        return apply(rule::strings, name);
    }

    // name rewritten by the paths rule of dirwarp-paths.
    [[nodiscard]] rewritten paths(std::string_view name) const
    {
        return apply(rule::paths, name);
    }

    [[nodiscard]] rewritten apply(rule r, std::string_view name) const
    {
        dirwarp_parts p{};
        (void)dirwarp_rewrite(get(), static_cast<int>(r), name.data(),
                              name.size(), &p);
        return rewritten{{p.head, p.head_len},
                         {p.sep, p.sep_len},
                         {p.tail, p.tail_len},
                         p.element};
    }

    // The C handle, for code that mixes both interfaces.
    [[nodiscard]] const dirwarp_map *get() const { return handle_.get(); }

  private:
    struct release {
        void operator()(dirwarp_map *m) const { dirwarp_map_free(m); }
    };

    map(dirwarp_map *m, bool set) : handle_(m), set_(set) {}

    static map_error from_c(const dirwarp_error &e)
    {
        return map_error{e.code, e.element, e.offset, e.length, e.byte};
    }

    std::unique_ptr<dirwarp_map, release> handle_;
    bool set_ = true;
};

namespace detail {
// Text handed out by the library, as a std::string; empty when no storage
// could be had.
template <typename Make> std::string take(Make &&make)
{
    char *out = nullptr;
    size_t len = 0;
    if (make(&out, &len) != DIRWARP_OK)
        return {};
    std::string text(out, len);
    dirwarp_free(out);
    return text;
}
} // namespace detail

// side written so that it decodes back to the same bytes.
inline std::string encode_side(std::string_view side)
{
    return detail::take([&](char **out, size_t *len) {
        return dirwarp_encode_side(side.data(), side.size(), out, len);
    });
}

// bytes in double quotes with every byte a terminal acts on escaped.
inline std::string quote(std::string_view bytes)
{
    return detail::take([&](char **out, size_t *len) {
        return dirwarp_quote(bytes.data(), bytes.size(), out, len);
    });
}

// What e says about value, for people: element 2 "bad": no "=".
inline std::string describe(const map_error &e, std::string_view value)
{
    return detail::take([&](char **out, size_t *len) {
        dirwarp_error c{e.code, e.element, e.offset, e.length, e.byte};
        return dirwarp_describe_error(&c, value.data(), value.size(), out, len);
    });
}

} // namespace dirwarp

#endif
