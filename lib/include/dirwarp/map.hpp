// SPDX-License-Identifier: ISC
//
// dirwarp/map.hpp - the C++ interface of libdirwarp: a decoded
// BUILD_PATH_PREFIX_MAP value and the two rules that rewrite names by it.
//
// A thin layer over <dirwarp.h>: views and values, no global state.
//
// Errors: one type, dirwarp::error, which is the C record (dirwarp_error,
// its fields and all) and a std::exception.  A value that is refused is an
// outcome, not a fault: decode() and from_environ() give a result that
// holds either a map or the error, and throw nothing.  Misuse is thrown as
// a dirwarp::error with the code DIRWARP_EINVAL: an element number past
// the map (at(), unmap()), a rule that is none (apply(), unmap()), a record
// or a value that does not belong to its map (describe(), check()), or a
// moved-from map.  Storage running out is met as operator new meets it (the
// new handler, then std::bad_alloc), except in decode() and from_environ(),
// whose result then holds DIRWARP_ENOMEM.
//
// Lifetimes: rewriting a name gives views into the map and the name, and
// pair views into the map, so it uses no storage at all.  Neither may
// outlive its owner, and the header refuses to compile the usual ways of
// making one that does: rewriting or looking up through a map that is a
// temporary (decode(v)->strings(n), *decode(v), decode(v).value().at(1))
// and rewriting a temporary std::string.  Keep the map in a variable.

#ifndef DIRWARP_MAP_HPP
#define DIRWARP_MAP_HPP

#include <dirwarp.h>

#include <cstddef>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace dirwarp {

enum class rule { strings = DIRWARP_RULE_STRINGS, paths = DIRWARP_RULE_PATHS };

// Why and where a value was refused, or what went wrong otherwise: the C
// record itself (code, element from 1, offset and length of the element,
// byte from 1 within it, 0 when no single byte is at fault).
class error : public std::exception, public dirwarp_error {
  public:
    // cppcheck-suppress uninitDerivedMemberVar
    explicit error(const dirwarp_error &e) : dirwarp_error(e) {}
    // cppcheck-suppress uninitDerivedMemberVar
    explicit error(int c) : dirwarp_error() { code = c; }

    // The rule broken or the fault, as text.
    [[nodiscard]] const char *reason() const noexcept
    {
        return dirwarp_strerror(code);
    }
    [[nodiscard]] const char *what() const noexcept override
    {
        return reason();
    }
};

// The name of 0.1.
using map_error [[deprecated("use dirwarp::error")]] = error;

namespace detail {
// Throws for a code other than DIRWARP_OK.  Storage that ran out is met
// as operator new meets it: the program's new handler, if it has one, is
// called (it may end the program), then std::bad_alloc is thrown.
inline void check(int code)
{
    if (code == DIRWARP_ENOMEM) {
        if (const std::new_handler handler = std::get_new_handler())
            handler();
        throw std::bad_alloc();
    }
    if (code != DIRWARP_OK)
        throw error(code);
}

// Whether S is a std::string that will be gone after the call.
template <typename S>
inline constexpr bool temporary_string =
    std::is_same_v<std::remove_cvref_t<S>, std::string> &&
    !std::is_lvalue_reference_v<S>;
} // namespace detail

// A value or the error that kept it from being made.  The value of a
// temporary result can only be moved out: a view into it would dangle.
template <typename T> class result {
  public:
    // Implicit, so that a function returns either a value or an error.
    // cppcheck-suppress noExplicitConstructor
    result(T value) : state_(std::move(value)) {} // NOLINT
    // cppcheck-suppress noExplicitConstructor
    result(dirwarp::error e) : state_(std::move(e)) {} // NOLINT

    [[nodiscard]] bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }
    // The value; the error is thrown when there is none.
    T &value() & { return get(*this); }
    [[nodiscard]] const T &value() const & { return get(*this); }
    // The value is a member, not a local: moved out, not copied.
    // cppcheck-suppress returnStdMoveLocal
    T value() && { return std::move(get(*this)); }
    T &operator*() & { return value(); }
    const T &operator*() const & { return value(); }
    T operator*() && { return std::move(*this).value(); }
    T *operator->() & { return &value(); }
    const T *operator->() const & { return &value(); }
    T *operator->() && = delete;
    // The error; only when there is no value.
    [[nodiscard]] const dirwarp::error &error() const &
    {
        return std::get<1>(state_);
    }

  private:
    template <typename Self> static auto &get(Self &self)
    {
        if (!self.has_value())
            throw dirwarp::error(std::get<1>(self.state_));
        return std::get<0>(self.state_);
    }

    std::variant<T, dirwarp::error> state_;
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

// A decoded map.  Moving is cheap; copies are not offered.  A moved-from
// map may only be assigned to or destroyed.
class map {
  public:
    // The map of value, or why it is refused.
    static result<map> decode(std::string_view value)
    {
        dirwarp_map *m = nullptr;
        dirwarp_error e{};
        if (dirwarp_map_decode(value.data(), value.size(), &m, &e) !=
            DIRWARP_OK)
            return error(e);
        return map(m, true);
    }

    // The map of the pairs given as they are, (replacement, source) in
    // value order: nothing to escape.  A side that holds a NUL, which no
    // value can carry, is refused with DIRWARP_ENUL (element: the pair).
    template <typename Pairs> static result<map> from_pairs(const Pairs &pairs)
    {
        std::vector<const char *> sides;
        std::vector<size_t> lens;
        for (const auto &[replacement, source] : pairs) {
            const std::string_view r = replacement;
            const std::string_view s = source;
            sides.insert(sides.end(), {r.data(), s.data()});
            lens.insert(lens.end(), {r.size(), s.size()});
        }
        dirwarp_map *m = nullptr;
        dirwarp_error e{};
        if (dirwarp_map_from_pairs(sides.data(), lens.data(), lens.size() / 2,
                                   &m, &e) != DIRWARP_OK)
            return error(e);
        return map(m, true);
    }

    // The map of BUILD_PATH_PREFIX_MAP; is_set() tells an unset variable
    // from an empty one.  value, when given, gets the variable as it was
    // read (empty when unset): what a refusal speaks of.
    static result<map> from_environ(std::string *value = nullptr)
    {
        dirwarp_map *m = nullptr;
        int set = 0;
        const char *raw = nullptr;
        dirwarp_error e{};
        const int code = dirwarp_map_from_env_value(&m, &set, &raw, &e);
        if (value != nullptr)
            value->assign(raw != nullptr ? raw : "");
        if (code != DIRWARP_OK)
            return error(e);
        return map(m, set != 0);
    }

    // Whether the value was there at all (false only for an unset variable).
    [[nodiscard]] bool is_set() const { return set_; }

    [[nodiscard]] size_t size() const { return dirwarp_map_size(get()); }

    // Element i, counting from 1 in value order; error (DIRWARP_EINVAL) for
    // 0 or past the size.
    [[nodiscard]] pair at(size_t element) const &
    {
        const char *r = nullptr;
        const char *s = nullptr;
        size_t r_len = 0;
        size_t s_len = 0;
        detail::check(dirwarp_map_pair(get(), element, &r, &r_len, &s, &s_len));
        return pair{{r, r_len}, {s, s_len}};
    }
    pair at(size_t) const && = delete; // NOLINT(modernize-use-nodiscard)

    // name rewritten by the strings rule of dirwarp-strings.
    [[nodiscard]] rewritten strings(std::string_view name) const &
    {
        return apply(rule::strings, name);
    }

    // name rewritten by the paths rule of dirwarp-paths.
    [[nodiscard]] rewritten paths(std::string_view name) const &
    {
        return apply(rule::paths, name);
    }

    // name rewritten by the rule r; error (DIRWARP_EINVAL) for a rule that
    // is none.
    [[nodiscard]] rewritten apply(rule r, std::string_view name) const &
    {
        dirwarp_parts p{};
        detail::check(dirwarp_rewrite(get(), static_cast<int>(r), name.data(),
                                      name.size(), &p));
        return rewritten{{p.head, p.head_len},
                         {p.sep, p.sep_len},
                         {p.tail, p.tail_len},
                         p.element};
    }

    // A temporary map, or a temporary string as the name, would leave the
    // views dangling.
    // Deleted, so there is no result to discard.
    // NOLINTBEGIN(modernize-use-nodiscard)
    rewritten strings(std::string_view) const && = delete;
    rewritten paths(std::string_view) const && = delete;
    rewritten apply(rule, std::string_view) const && = delete;
    template <typename S>
    requires detail::temporary_string<S> rewritten strings(S &&)
    const = delete;
    template <typename S>
    requires detail::temporary_string<S> rewritten paths(S &&)
    const = delete;
    template <typename S>
    requires detail::temporary_string<S> rewritten apply(rule, S &&)
    const = delete;
    // NOLINTEND(modernize-use-nodiscard)

    // The name that element rewrites by rule r into name, or none when the
    // element cannot have made it (see dirwarp_unmap()); error
    // (DIRWARP_EINVAL) for 0 or past the size, or a rule that is none.
    [[nodiscard]] std::optional<std::string> unmap(rule r, size_t element,
                                                   std::string_view name) const;

    // What is almost always a mistake in the elements first to the last,
    // one line a warning (see dirwarp_check()); error (DIRWARP_EINVAL) when
    // the map was not decoded from value, or for first 0.
    [[nodiscard]] std::string check(std::string_view value,
                                    size_t first = 1) const;

    // The C handle, for code that mixes both interfaces.
    [[nodiscard]] const dirwarp_map *get() const { return handle_.get(); }

  private:
    struct release {
        void operator()(dirwarp_map *m) const { dirwarp_map_free(m); }
    };

    map(dirwarp_map *m, bool set) : handle_(m), set_(set) {}

    std::unique_ptr<dirwarp_map, release> handle_;
    bool set_ = true;
};

namespace detail {
// Text handed out by the library, as a std::string.
template <typename Make> std::string take(Make &&make)
{
    char *out = nullptr;
    size_t len = 0;
    check(make(&out, &len));
    const std::unique_ptr<char, void (*)(void *)> owned(out, dirwarp_free);
    return {out, len};
}
} // namespace detail

inline std::optional<std::string> map::unmap(rule r, size_t element,
                                             std::string_view name) const
{
    char *out = nullptr;
    size_t len = 0;
    detail::check(dirwarp_unmap(get(), static_cast<int>(r), element,
                                name.data(), name.size(), &out, &len));
    if (out == nullptr)
        return std::nullopt;
    const std::unique_ptr<char, void (*)(void *)> owned(out, dirwarp_free);
    return std::string(out, len);
}

inline std::string map::check(std::string_view value, size_t first) const
{
    return detail::take([&](char **out, size_t *len) {
        return dirwarp_check(get(), value.data(), value.size(), first, out,
                             len);
    });
}

// side written so that it decodes back to the same bytes.
inline std::string encode_side(std::string_view side)
{
    return detail::take([&](char **out, size_t *len) {
        return dirwarp_encode_side(side.data(), side.size(), out, len);
    });
}

// bytes in double quotes with every byte a terminal acts on escaped (see
// dirwarp_quote()).
inline std::string quote(std::string_view bytes)
{
    return detail::take([&](char **out, size_t *len) {
        return dirwarp_quote(bytes.data(), bytes.size(), out, len);
    });
}

// What e says about value, for people: element 2 "bad": no "=".  error
// (DIRWARP_EINVAL) when e does not belong to value.
inline std::string describe(const dirwarp_error &e, std::string_view value)
{
    return detail::take([&](char **out, size_t *len) {
        return dirwarp_describe_error(&e, value.data(), value.size(), out, len);
    });
}

} // namespace dirwarp

#endif
