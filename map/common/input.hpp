// SPDX-License-Identifier: ISC
//
// input.hpp - reading a descriptor in large blocks, and standard input cut
// into records at a separator byte.

#ifndef DIRWARP_TOOL_INPUT_HPP
#define DIRWARP_TOOL_INPUT_HPP

#include <dirwarp/block_io.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace dirwarp::tool {

// Reads what fd has ready, at most size bytes: the tools' read loop, which
// gives the count, 0 at the end of input, or -1 with errno set.
using dirwarp::prefix_map_detail::read_some;

// Standard input cut into records at separator, read in large blocks.  It
// never waits on its own: when it holds no whole record it says so, so that
// the caller can first write out its answers.
class Records {
  public:
    explicit Records(char separator) : separator_(separator) {}

    enum status { RECORD, NEED_INPUT, END, READ_ERROR };

    // The next record, without its separator, in *record: a view valid until
    // the next call.  A last record without separator, at the end of input
    // or before a read error, is handed out whole; the error comes after it.
    status next(std::string_view *record);

    // Reads what standard input has ready behind the held bytes, at most
    // `most` bytes.
    void fill(size_t most = SIZE_MAX);

    // Bytes behind the data that may be read, whatever they hold: the
    // matcher of the paths rule reads past the end of a name.
    static constexpr size_t slack = 80;

    // The bytes held of a record not yet ended, and dropping them: a long
    // record may be taken in pieces.
    [[nodiscard]] std::string_view held() const
    {
        return {data_.data() + begin_, end_ - begin_};
    }
    void drop_held() { begin_ = scanned_ = end_; }

    // For a stream shared among threads (relay.hpp), each with its own
    // reader: whether the bytes held have a separator, and how the input
    // ended, if it has.
    [[nodiscard]] bool has_end() const
    {
        return memchr(data_.data() + begin_, separator_, end_ - begin_) !=
               nullptr;
    }
    [[nodiscard]] bool input_ended() const
    {
        return at_eof_ || read_errno_ != 0;
    }
    [[nodiscard]] int read_error() const { return read_errno_; }
    // Starts over holding bytes, which have no separator: the record
    // another reader left unended, with room for `room` more.  Returns 0
    // when no storage can be had.
    int hold(std::string_view bytes, size_t room);
    // Keeps the whole records held and gives back the rest, which the
    // caller takes before the next read.
    std::string_view cut();

  private:
    void make_room();

    std::vector<char> data_;
    size_t begin_ = 0;   // first byte not yet handed out
    size_t scanned_ = 0; // [begin_, scanned_) holds no separator
    size_t end_ = 0;     // one past the last byte read
    bool at_eof_ = false;
    int read_errno_ = 0;
    char separator_;
};

} // namespace dirwarp::tool

#endif
