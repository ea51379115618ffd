// SPDX-License-Identifier: ISC
//
// block_io.hpp - the streams of a prefix-map filter: standard input read in
// large blocks and cut into lines, standard output gathered into large
// blocks, and the loops that move them whatever the descriptors are like.
//
// Every read and write resumes after a signal and after a short count; a
// descriptor in non-blocking mode is waited on with poll(2) rather than
// treated as failed, so the tools work under parents that hand on their
// streams that way.

#ifndef DIRWARP_BLOCK_IO_HPP
#define DIRWARP_BLOCK_IO_HPP

#include <dirwarp/byte_mask.hpp>

#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dirwarp::stream {

// The first thing that went wrong in a run, if anything did.
enum class failure { none, read, write, no_memory };

// Reads and writes go in blocks of this size: large enough that the system
// calls cost little, small enough that input and output buffers stay in the
// processor's cache (twice as much was measured to be slower).
constexpr size_t block_size = size_t{1} << 17;

// What the stream of names gathers before it writes: fewer, larger writes
// into a file cost the system less (writes that end inside the system's
// 64 KiB pages of it cost more, and fewer of them pay that less), and a
// block stays within the processor's cache.  With 128 KiB, 512 KiB and 1 MiB,
// the 3,000,000-name stream took about 93, 77 and 74 ms on one processor (cat
// 61 ms), and 77, 64 and 64 ms with the writer thread (cat 52 ms), on a
// loaded machine (measured).
constexpr size_t out_block = 4 * block_size;

// A line held this long without its end is followed as it comes rather
// than held whole.
constexpr size_t long_line_at = block_size / 2;

// Waits until fd can take the operation in events.  Returns 0 with errno set
// when poll itself fails; readiness that is really an error or a hang-up is
// left for the next read or write to tell.
inline int wait_for(int fd, short events)
{
    pollfd pfd{fd, events, 0};
    for (;;) {
        if (poll(&pfd, 1, -1) > 0)
            return 1;
        if (errno != EINTR)
            return 0;
    }
}

inline bool would_block(int err)
{
    return err == EAGAIN || err == EWOULDBLOCK;
}

// Whether a write loop on fd goes on after a write of a non-empty request
// returned n: after bytes taken, after a signal, and once a descriptor in
// non-blocking mode can take more.  Every other failure ends it with errno
// set, as does a write that takes nothing: retried, it would be retried
// for ever, so it is taken for a full device, as full-write helpers take it.
inline bool write_goes_on(int fd, ssize_t n)
{
    if (n > 0)
        return true;
    if (n == 0) {
        errno = ENOSPC;
        return false;
    }
    return errno == EINTR || (would_block(errno) && wait_for(fd, POLLOUT) != 0);
}

// Writes all of [data, data + size) to fd.  Returns 0 with errno set on
// failure.
inline int write_all(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (!write_goes_on(fd, n))
            return 0;
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
        }
    }
    return 1;
}

// Whether a read of fd may wait for input: not for a regular file or a
// disk, whose reads take what is there.
inline bool reads_may_wait(int fd)
{
    struct stat st {};
    return fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
}

// Reads what fd has ready, at most size bytes: the count, 0 at the end of
// input, or -1 with errno set.
inline ssize_t read_some(int fd, char *data, size_t size)
{
    for (;;) {
        const ssize_t n = read(fd, data, size);
        if (n >= 0)
            return n;
        if (errno != EINTR &&
            !(would_block(errno) && wait_for(fd, POLLIN) != 0))
            return -1;
    }
}

// Resizes the heap block *data to bytes.  Returns 0 with errno set, and
// *data as it was, when no storage can be had.
inline int resize_block(char **data, size_t bytes)
{
    auto *bigger = static_cast<char *>(realloc(*data, bytes));
    if (bigger == nullptr) {
        errno = ENOMEM;
        return 0;
    }
    *data = bigger;
    return 1;
}

// Readable bytes kept behind the data of the driver's buffers, and behind
// the copies it puts out from: its line scan and its matchers read ahead
// into them (the window of a name up to 192 bytes past its start), and its
// copies move whole 16-byte pieces.
constexpr size_t slack = 256;

// Copies n bytes as 64 and then 16-byte pieces: up to 63 bytes past the end
// of either side are read or written, which the slack allows.  Most copies
// of a stream of names are then four moves whatever their length, not a
// loop or a call whose exit is mispredicted.
inline void copy_over(char *dst, const char *src, size_t n)
{
    memcpy(dst, src, 64);
    for (size_t i = 64; i < n; i += 16)
        memcpy(dst + i, src + i, 16);
}

// Output gathered in one heap buffer and written in large blocks.  The
// buffer grows only for a line longer than itself.
struct out_buffer {
    char *data = nullptr; // size bytes, then the slack
    size_t used = 0;
    size_t size = 0;
    int fd = STDOUT_FILENO; // where it is written

    // When set, a block is handed over by hand(hand_arg, &data, used,
    // &size) to be written by another thread, which puts a free block in
    // its place, rather than written here; written(hand_arg) waits until
    // all handed over is written.  Both return 0 with errno set once a
    // write failed (block_writer.hpp).
    int (*hand)(void *, char **, size_t, size_t *) = nullptr;
    int (*written)(void *) = nullptr;
    void *hand_arg = nullptr;

    out_buffer() = default;
    out_buffer(const out_buffer &) = delete;
    out_buffer &operator=(const out_buffer &) = delete;
    ~out_buffer() { free(data); }

    // Writes out what is held.  Returns 0 on failure with errno set; what
    // was held is dropped either way.
    int flush()
    {
        if (hand != nullptr) {
            const int ok = used > 0 ? hand(hand_arg, &data, used, &size) : 1;
            used = 0;
            if (data == nullptr)
                size = 0;
            return ok;
        }
        const int ok = write_out(data, used);
        used = 0;
        return ok;
    }

    // Flushes, and waits until what was handed over is written.
    int flush_all()
    {
        if (flush() == 0)
            return 0;
        return written != nullptr ? written(hand_arg) : 1;
    }

    // Puts head, tail and a newline in: one line of output.
    failure put_line(const char *head, size_t head_len, const char *tail,
                     size_t tail_len)
    {
        const size_t n = head_len + tail_len + 1;
        if (const failure f = room_for(n); f != failure::none)
            return f;
        char *dst = data + used;
        memcpy(dst, head, head_len);
        memcpy(dst + head_len, tail, tail_len);
        dst[n - 1] = '\n';
        used += n;
        return failure::none;
    }

    // Puts head, sep, tail and end in: one record of output, from views
    // that need no slack behind them.
    //   ("/x", "/", "a.c", '\0') => "/x/a.c\0"
    failure put_record(std::string_view head, std::string_view sep,
                       std::string_view tail, char end)
    {
        const size_t n = head.size() + sep.size() + tail.size() + 1;
        if (const failure f = room_for(n); f != failure::none)
            return f;
        char *dst = data + used;
        dst = append_to(dst, head);
        dst = append_to(dst, sep);
        dst = append_to(dst, tail);
        *dst = end;
        used += n;
        return failure::none;
    }

    // Puts text in, from a view that needs no slack behind it.
    failure put_text(std::string_view text)
    {
        if (const failure f = room_for(text.size()); f != failure::none)
            return f;
        (void)append_to(data + used, text);
        used += text.size();
        return failure::none;
    }

    // Makes the buffer hold at least bytes before it is written out.
    // Returns 0 with errno set when no storage can be had.
    int reserve(size_t bytes)
    {
        if (bytes <= size)
            return 1;
        if (resize_block(&data, bytes + slack) == 0)
            return 0;
        size = bytes;
        return 1;
    }

    // Puts n bytes in, from src with slack behind its n bytes.  What is
    // longer than the whole buffer goes straight out.
    failure put(const char *src, size_t n)
    {
        if (size == 0) {
            if (resize_block(&data, block_size + slack) == 0)
                return failure::no_memory;
            size = block_size;
        }
        if (size - used < n) {
            if (used > 0 && flush() == 0)
                return failure::write;
            if (n > size)
                return write_out(src, n) != 0 ? failure::none : failure::write;
        }
        copy_over(data + used, src, n);
        used += n;
        return failure::none;
    }

  private:
    // Makes room for n more bytes: writes out what is held when they do
    // not fit behind it, and grows the buffer for more than it holds.
    failure room_for(size_t n)
    {
        if (size - used >= n && data != nullptr)
            return failure::none;
        if (used > 0 && flush() == 0)
            return failure::write;
        if (n > size || data == nullptr) {
            size_t grown = size == 0 ? block_size : 2 * size;
            if (grown < n)
                grown = n;
            if (resize_block(&data, grown + slack) == 0)
                return failure::no_memory;
            size = grown;
        }
        return failure::none;
    }

    // A separator of one byte, between the pieces of a record, is stored
    // rather than copied by a call.
    static char *append_to(char *dst, std::string_view bytes)
    {
        if (bytes.size() == 1)
            *dst = bytes[0];
        else if (!bytes.empty())
            memcpy(dst, bytes.data(), bytes.size());
        return dst + bytes.size();
    }

    int write_out(const char *src, size_t n) const
    {
        if (n == 0)
            return 1;
        // Written here, after the blocks handed over.
        if (written != nullptr && written(hand_arg) == 0)
            return 0;
        return write_all(fd, src, n);
    }
};

// The line ends (sep) of the 64 bytes at p as bits, the first byte lowest,
// and in *nul whether any of them is a NUL byte.
inline uint64_t newlines_in_64(const char *p, bool *nul, char sep = '\n')
{
    uint64_t lines = 0;
    uint32_t nuls = 0;
    for (size_t i = 0; i < 4; ++i) {
        lines |= uint64_t{bytes_equal_to_16(p + 16 * i, sep)} << (16 * i);
        nuls |= bytes_equal_to_16(p + 16 * i, '\0');
    }
    *nul = nuls != 0;
    return lines;
}

// The offsets in data of the newlines (or other line ends, sep) in
// [from, to), in ascending order, into at: returns how many.  at must hold
// to - from + 4 offsets.  *nul tells whether the range holds a NUL byte.
// Up to 63 bytes past to are read and ignored.
//
// The block is gone through 64 bytes at a time, without a branch on where
// the newlines are: four offsets are stored whatever the count, the next
// bits overwriting the extra ones, so that lines of any length cost the
// same.
inline size_t find_newlines(const char *data, size_t from, size_t to,
                            size_t *at, bool *nul, char sep = '\n')
{
    size_t n = 0;
    bool any_nul = false;
    for (size_t base = from; base < to; base += 64) {
        bool chunk_nul = false;
        uint64_t bits = newlines_in_64(data + base, &chunk_nul, sep);
        const size_t left = to - base;
        if (left < 64) {
            // The bytes past to may be anything; a NUL among them is
            // looked for again within the line that holds one.
            bits &= (uint64_t{1} << left) - 1;
        }
        any_nul |= chunk_nul;
        for (size_t i = 0; i < 4; ++i) {
            // The top bit only keeps the count defined when none is left;
            // that offset is not counted.
            at[n] = base + static_cast<size_t>(
                               std::countr_zero(bits | uint64_t{1} << 63));
            n += bits != 0 ? 1 : 0;
            bits &= bits - 1;
        }
        for (; bits != 0; bits &= bits - 1)
            at[n++] = base + static_cast<size_t>(std::countr_zero(bits));
    }
    *nul = any_nul;
    return n;
}

// Standard input read in large blocks and cut into lines in place.  A line
// handed out by next() is held whole; the stream of names takes its lines
// from the buffer itself and holds a long one only in part.  The reader never
// waits on its own: when it holds no whole line it asks for input, so that its
// caller can first write out what it has (a program that waits for each answer
// gets it before the tool waits for more).
struct line_reader {
    char *data = nullptr; // size bytes, then the slack
    size_t begin = 0;     // first byte not yet handed out
    size_t scanned = 0;   // [begin, scanned) holds no newline
    size_t end = 0;       // one past the last byte read
    size_t size = 0;
    bool at_eof = false;
    int read_errno = 0; // of the read that failed, once one has
    char sep = '\n';    // what ends a line

    line_reader() = default;
    line_reader(const line_reader &) = delete;
    line_reader &operator=(const line_reader &) = delete;
    ~line_reader() { free(data); }

    enum status { LINE, NEED_INPUT, END, READ_ERROR };

    // The next line in *line and *len, NUL-terminated in place.  Only a
    // line end is ever cut, and a line is used only up to its first NUL
    // byte.  Every byte read counts: a last line without a line end, at the
    // end of input or before a read error, is handed out whole; the error
    // comes after it.
    //   "a\0b\nc" at the end of input => "a", "c", END
    status next(char **line, size_t *len)
    {
        std::string_view record;
        const status s = next_record(&record);
        if (s != LINE)
            return s;
        *line = const_cast<char *>(record.data());
        const auto *nul =
            static_cast<const char *>(memchr(*line, '\0', record.size()));
        *len =
            nul != nullptr ? static_cast<size_t>(nul - *line) : record.size();
        (*line)[*len] = '\0'; // the line end, or the spare byte behind
        return LINE;
    }

    // The next record, without its line end, in *record: a view valid
    // until the next fill(), in which a NUL is a byte like any other.  A
    // last record without a line end, at the end of input or before a read
    // error, is handed out whole; the error comes after it.
    //   "a\0b\nc" at the end of input => "a\0b", "c", END
    status next_record(std::string_view *record)
    {
        const auto *at = scanned < end
                             ? static_cast<const char *>(
                                   memchr(data + scanned, sep, end - scanned))
                             : nullptr;
        size_t record_end = end;
        if (at != nullptr)
            record_end = static_cast<size_t>(at - data);
        else if (begin == end || !input_ended())
            return stopped();
        *record = {data + begin, record_end - begin};
        begin = at != nullptr ? record_end + 1 : end;
        scanned = begin;
        return LINE;
    }

    // The bytes held of a line not yet ended, and dropping them: a long
    // line may be taken in pieces.
    [[nodiscard]] std::string_view held() const
    {
        return {data + begin, end - begin};
    }
    void drop_held() { begin = scanned = end; }

    // Whether input has ended, at its end or by a read error.
    [[nodiscard]] bool input_ended() const { return at_eof || read_errno != 0; }

    // Whether the last line handed out was cut short by a read error: it
    // is then the only one handed out since the error.
    [[nodiscard]] bool broken() const { return read_errno != 0; }

    // Reads what standard input has ready after the held bytes, at most
    // `most` bytes.  A read error is kept for next() to report once the
    // held bytes are out.
    failure fill(size_t most = SIZE_MAX)
    {
        if (make_room() == 0)
            return failure::no_memory;
        const size_t room = size - end - 1;
        const ssize_t n =
            read_some(STDIN_FILENO, data + end, room < most ? room : most);
        if (n > 0)
            end += static_cast<size_t>(n);
        else if (n == 0)
            at_eof = true;
        else
            read_errno = errno;
        // The slack behind the data holds zeros, so that reads ahead into
        // it see defined bytes.
        memset(data + end, 0, slack);
        return failure::none;
    }

    // Starts over holding the n bytes at bytes, with room for `room` more:
    // input that comes other than by reads.  Returns 0 with errno set when
    // no storage can be had.
    int hold(const char *bytes, size_t n, size_t room)
    {
        if (size < n + room) {
            if (resize_block(&data, n + room + slack) == 0)
                return 0;
            size = n + room;
        }
        if (n > 0) // no line left: bytes may be null
            memcpy(data, bytes, n);
        begin = 0;
        scanned = 0; // its NUL bytes, if any, are looked for again
        end = n;
        memset(data + end, 0, slack);
        return 1;
    }

    // Ends a last line that lacks its line end with one, in the spare byte
    // that fill() keeps, so that it is cut like the others.  Returns whether
    // there was such a line.
    bool end_last_line()
    {
        if (begin == end || !input_ended())
            return false;
        data[end++] = sep;
        memset(data + end, 0, slack);
        return true;
    }

  private:
    // Why no line is at hand: the end, the error, or more input needed.
    status stopped()
    {
        scanned = end;
        if (at_eof)
            return END;
        if (read_errno != 0) {
            errno = read_errno;
            return READ_ERROR;
        }
        return NEED_INPUT;
    }

    // Moves the held partial line to the front and makes room behind it,
    // keeping one spare byte for the NUL of a last line without newline.
    // The buffer doubles once the held line takes three quarters of it, so
    // that a long line is not read a few bytes at a time.
    int make_room()
    {
        if (begin > 0) {
            memmove(data, data + begin, end - begin);
            end -= begin;
            scanned -= begin;
            begin = 0;
        }
        if (size > 0 && size - end > size / 4)
            return 1;
        const size_t grown = size == 0 ? block_size : 2 * size;
        if (resize_block(&data, grown + slack) == 0)
            return 0;
        size = grown;
        return 1;
    }
};

} // namespace dirwarp::stream

#endif
