// SPDX-License-Identifier: ISC
//
// header_watch.hpp - the bytes of a source handed on while the headers
// they hold are read as they pass, so that a claim past a bound is refused
// at its header, before a library behind the watch acts on it.

#ifndef DIRWARP_TOOL_SCAN_UNPACK_ARCHIVE_HEADER_WATCH_HPP
#define DIRWARP_TOOL_SCAN_UNPACK_ARCHIVE_HEADER_WATCH_HPP

#include "search/source.hpp"

#include <optional>
#include <string>

namespace dirwarp::tool::unpack {

// The bytes of inner handed on unchanged, watch() reading each block as it
// passes.  The read that reaches a header refused hands on the bytes
// before it; the next read fails, its message the refusal.
class HeaderWatch : public search::Source {
  public:
    explicit HeaderWatch(search::Source &inner) : inner_(inner) {}

    ssize_t read(char *data, size_t size) final
    {
        if (failure_) {
            failure_due_ = true;
            return -1;
        }
        const ssize_t n = inner_.read(data, size);
        if (n <= 0 || !watching())
            return n;
        const size_t kept = watch(data, static_cast<size_t>(n));
        if (failure_ && kept == 0) {
            failure_due_ = true;
            return -1;
        }
        return static_cast<ssize_t>(kept);
    }

    [[nodiscard]] std::string message() const final
    {
        return failure_due_ ? *failure_ : inner_.message();
    }

  protected:
    // How many of the n bytes at data may be handed on: all of them, or
    // those before a header refused, refuse() told why.
    virtual size_t watch(const char *data, size_t n) = 0;
    // False once what passes is no longer read: the rest goes unwatched.
    [[nodiscard]] virtual bool watching() const = 0;

    void refuse(std::string why) { failure_ = std::move(why); }
    [[nodiscard]] bool refused() const { return failure_.has_value(); }

  private:
    search::Source &inner_;
    std::optional<std::string> failure_;
    bool failure_due_ = false;
};

} // namespace dirwarp::tool::unpack

#endif
