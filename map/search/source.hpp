// SPDX-License-Identifier: ISC
//
// source.hpp - bytes read in order from wherever they are: a descriptor,
// memory, the data of an archive's member, or bytes read ahead put back in
// front of the rest.

#ifndef DIRWARP_TOOL_SEARCH_SOURCE_HPP
#define DIRWARP_TOOL_SEARCH_SOURCE_HPP

#include <cstddef>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace dirwarp::tool::search {

class Source {
  public:
    // Up to size bytes into data: the count, 0 at the end, or -1 after a
    // failure that message() then describes.
    virtual ssize_t read(char *data, size_t size) = 0;
    [[nodiscard]] virtual std::string message() const = 0;
    // The descriptor the bytes come from, to look ahead without reading
    // (pread), or -1.
    [[nodiscard]] virtual int fd() const { return -1; }

    Source(const Source &) = delete;
    Source &operator=(const Source &) = delete;

  protected:
    Source() = default;
    ~Source() = default;
};

// What errno says of err, made safe to use from any thread.
std::string error_text(int err);

class FdSource final : public Source {
  public:
    explicit FdSource(int fd) : fd_(fd) {}
    ssize_t read(char *data, size_t size) override;
    [[nodiscard]] std::string message() const override
    {
        return error_text(errno_);
    }
    [[nodiscard]] int fd() const override { return fd_; }
    [[nodiscard]] int error() const { return errno_; }

  private:
    int fd_;
    int errno_ = 0;
};

class MemorySource final : public Source {
  public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    ssize_t read(char *data, size_t size) override;
    [[nodiscard]] std::string message() const override { return {}; }

  private:
    std::string_view bytes_;
};

// The first bytes of inner, read to tell what it holds, then the rest of
// inner.
class Peeked final : public Source {
  public:
    // Reads up to size bytes of inner; false after a failed read.
    Peeked(Source &inner, size_t size);
    [[nodiscard]] std::string_view head() const { return head_; }
    [[nodiscard]] bool failed() const { return failed_; }
    ssize_t read(char *data, size_t size) override;
    [[nodiscard]] std::string message() const override
    {
        return inner_.message();
    }
    [[nodiscard]] int fd() const override { return inner_.fd(); }

  private:
    Source &inner_;
    std::string head_;
    size_t given_ = 0;
    bool failed_ = false;
};

} // namespace dirwarp::tool::search

#endif
