// SPDX-License-Identifier: ISC
//
// spool.hpp - bytes gathered to be written later, held in memory up to a
// bound and beyond it in an unnamed temporary file.

#ifndef DIRWARP_TOOL_REWRITE_SPOOL_HPP
#define DIRWARP_TOOL_REWRITE_SPOOL_HPP

#include "common/output.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace dirwarp::tool::rewrite {

// What is appended, in order, whatever its size: at most held bytes in
// memory, the rest in a file of $TMPDIR (unnamed, so that nothing is left
// behind; where the file system has no unnamed files, one unlinked as
// soon as it is made).  The first error is kept, and all that follows it
// is dropped.
class Spool {
  public:
    explicit Spool(size_t held = size_t{1} << 20) : held_(held) {}
    ~Spool();
    Spool(const Spool &) = delete;
    Spool &operator=(const Spool &) = delete;
    Spool(Spool &&other) noexcept;
    Spool &operator=(Spool &&other) noexcept;

    void append(std::string_view bytes);
    // What is held moved to the end of to, or written to out; the spool
    // is then empty.
    void move_to(Spool &to);
    void move_to(Output &out);
    // What is held moved to the end of to as lines of a diff: mark before
    // each line, and after a last one without a newline the line that
    // says so.  The number of lines.
    size_t move_lines_to(Spool &to, char mark);
    [[nodiscard]] bool empty() const { return size_ == 0; }
    // 0, or the errno of the first failure.
    [[nodiscard]] int error() const { return err_; }

  private:
    void spill();
    template <typename Put> void drain(Put &&put);

    size_t held_;
    std::string memory_;
    int fd_ = -1;
    size_t in_file_ = 0;
    size_t size_ = 0;
    int err_ = 0;
};

} // namespace dirwarp::tool::rewrite

#endif
