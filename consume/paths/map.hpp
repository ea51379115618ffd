// SPDX-License-Identifier: ISC
//
// map.hpp - the decoded prefix map of dirwarp-paths and its mapping rule.

#ifndef DIRWARP_PATHS_MAP_HPP
#define DIRWARP_PATHS_MAP_HPP

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dirwarp::paths {

struct Pair {
    std::string dst; // replacement prefix
    std::string src; // source prefix
};

using PrefixMap = std::vector<Pair>;

// Errors are fixed texts, printed as they stand.
using Error = const char *;

// A value, or the error that stopped it from being made.
template <typename T> class Result {
  public:
    explicit Result(T value) : value_(std::move(value)) {}
    static Result failure(Error error)
    {
        Result r;
        r.error_ = error;
        return r;
    }

    explicit operator bool() const { return error_ == nullptr; }
    T &operator*() { return value_; }
    const T &operator*() const { return value_; }
    const T *operator->() const { return &value_; }
    [[nodiscard]] Error error() const { return error_; }

  private:
    Result() = default;
    T value_{};
    Error error_ = nullptr;
};

// The pairs of an encoded value in the order of its elements, or the error
// of its first bad element.  An absent value is an empty map.
Result<PrefixMap> decode(std::optional<std::string_view> prefix_str);

// One side of an element, holding neither ":" nor "=", with its escapes
// decoded.
Result<std::string> dequote(std::string_view side);

// path rewritten by the last pair whose src it starts with, component by
// component, or path itself when no pair applies.
std::string map_prefix(std::string path, const PrefixMap &pm);

} // namespace dirwarp::paths

#endif
