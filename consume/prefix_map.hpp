// prefix_map.hpp - an ordered path-prefix map and a filter driver built on it.
//
// A map is a singly linked list of entries, newest first.  A program built on
// this header supplies a parser that fills the list from an encoded value and
// a one-line main that hands it to generic_main.
//
// Texts are NUL-terminated byte strings; only "/" and the NUL mean anything.
// Operations that can fail return 1 on success and 0 on failure.

#ifndef DIRWARP_PREFIX_MAP_HPP
#define DIRWARP_PREFIX_MAP_HPP

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

struct prefix_map {
    const char *old_prefix; // source prefix, owned
    const char *new_prefix; // replacement prefix, owned
    size_t old_len;
    size_t new_len;
    prefix_map *next; // next older entry
};

// A fresh copy of s, or nullptr when no storage can be had.
inline char *xstrdup(const char *s)
{
    const size_t size = strlen(s) + 1;
    auto *copy = static_cast<char *>(malloc(size));
    if (copy != nullptr)
        memcpy(copy, s, size);
    return copy;
}

// Adds an entry at the head, so the entry added last is found first.  On
// failure the list is unchanged.
inline int prefix_map_push(prefix_map **map_head, const char *new_prefix,
                           const char *old_prefix)
{
    auto *map = static_cast<prefix_map *>(malloc(sizeof(prefix_map)));
    if (map == nullptr)
        return 0;
    char *old_copy = xstrdup(old_prefix);
    if (old_copy == nullptr) {
        free(map);
        return 0;
    }
    char *new_copy = xstrdup(new_prefix);
    if (new_copy == nullptr) {
        free(old_copy);
        free(map);
        return 0;
    }
    map->old_prefix = old_copy;
    map->old_len = strlen(old_copy);
    map->new_prefix = new_copy;
    map->new_len = strlen(new_copy);
    map->next = *map_head;
    *map_head = map;
    return 1;
}

// Frees every entry in front of old_head, which must be an earlier head (an
// entry still in the list, or nullptr), and makes old_head the head again.
inline void prefix_map_pop_until(prefix_map **map_head, prefix_map *old_head)
{
    prefix_map *map = *map_head;
    while (map != old_head) {
        prefix_map *next = map->next;
        free(const_cast<char *>(map->old_prefix));
        free(const_cast<char *>(map->new_prefix));
        free(map);
        map = next;
    }
    *map_head = old_head;
}

inline void prefix_map_clear(prefix_map **map_head)
{
    prefix_map_pop_until(map_head, nullptr);
}

// The first entry from the head whose source prefix matches old_name, or
// nullptr.  A source prefix matches when the name begins with it and goes on
// with "/" or ends there; its trailing slashes take no part, so "/a/" and "/a"
// match alike and "/" or "" match every absolute name and the empty name.
// Nothing is normalised: ".", ".." and "//" are compared as bytes.  On a match
// *suffix points at the rest of old_name, empty or beginning with "/".
inline prefix_map *prefix_map_find(prefix_map *map, const char *old_name,
                                   const char **suffix, size_t *suf_len)
{
    for (; map != nullptr; map = map->next) {
        size_t len = map->old_len;
        while (len > 0 && map->old_prefix[len - 1] == '/')
            --len;
        // strncmp stops at a difference, so a shorter name never reads past
        // its NUL; when it reports equality, old_name[len] is in bounds.
        if (strncmp(old_name, map->old_prefix, len) != 0)
            continue;
        if (old_name[len] == '/' || old_name[len] == '\0') {
            *suffix = old_name + len;
            *suf_len = strlen(*suffix);
            return map;
        }
    }
    return nullptr;
}

// Writes new_prefix and the suffix with its NUL into new_name, which holds at
// least new_len + suf_len + 1 bytes.  The replacement prefix is used as stored:
// "/x/" and "/b" give "/x//b".
inline char *prefix_map_prepend(const prefix_map *map, char *new_name,
                                const char *suffix, size_t suf_len)
{
    memcpy(new_name, map->new_prefix, map->new_len);
    memcpy(new_name + map->new_len, suffix, suf_len + 1);
    return new_name;
}

// The rewritten name in new_len + suf_len + 1 bytes from alloc, or old_name
// itself when no entry matches.  The caller releases the result if and only if
// it differs from old_name.  When alloc yields nothing the result is nullptr.
template <typename Alloc>
char *prefix_map_remap_alloc(prefix_map *map_head, const char *old_name,
                             Alloc &&alloc)
{
    const char *suffix = nullptr;
    size_t suf_len = 0;
    prefix_map *map = prefix_map_find(map_head, old_name, &suffix, &suf_len);
    if (map == nullptr)
        return const_cast<char *>(old_name);
    auto *new_name = static_cast<char *>(alloc(map->new_len + suf_len + 1));
    if (new_name == nullptr)
        return nullptr;
    return prefix_map_prepend(map, new_name, suffix, suf_len);
}

namespace prefix_map_detail
{

// Writes all of [data, data + size) to fd, resuming after short writes and
// signals.  Returns 0 on failure with errno set.
inline int write_all(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return 0;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 1;
}

// Output collected in one heap buffer and written in large blocks.  The
// buffer grows only for a name longer than itself.
struct out_buffer {
    static constexpr size_t initial_size = size_t{1} << 16;

    char *data = nullptr;
    size_t used = 0;
    size_t size = 0;
    bool write_failed = false;

    out_buffer() = default;
    out_buffer(const out_buffer &) = delete;
    out_buffer &operator=(const out_buffer &) = delete;
    ~out_buffer() { free(data); }

    // Returns 0 on failure with errno set.
    int flush()
    {
        const int ok = write_all(STDOUT_FILENO, data, used);
        used = 0;
        return ok;
    }

    // Room for n more bytes at data + used: flushes what is held when it is
    // too full and grows when n alone exceeds the buffer.  On failure
    // write_failed tells a failed flush from a failed allocation.
    char *reserve(size_t n)
    {
        write_failed = false;
        if (size - used >= n)
            return data + used;
        if (used > 0 && flush() == 0) {
            write_failed = true;
            return nullptr;
        }
        if (n > size) {
            size_t grown = size == 0 ? initial_size : 2 * size;
            if (grown < n)
                grown = n;
            auto *bigger = static_cast<char *>(realloc(data, grown));
            if (bigger == nullptr) {
                errno = ENOMEM;
                return nullptr;
            }
            data = bigger;
            size = grown;
        }
        return data;
    }
};

// Input read in large blocks and cut into lines in place.  Each line is made
// a NUL-terminated text by writing a NUL over its newline, so a name is used
// only up to its first NUL byte.  Only the longest line is held at a time.
struct line_reader {
    static constexpr size_t initial_size = size_t{1} << 16;

    char *data = nullptr;
    size_t begin = 0; // first byte not yet handed out
    size_t end = 0;   // one past the last byte read
    size_t size = 0;
    bool at_eof = false;

    line_reader() = default;
    line_reader(const line_reader &) = delete;
    line_reader &operator=(const line_reader &) = delete;
    ~line_reader() { free(data); }

    enum status { LINE, END, READ_ERROR, WRITE_ERROR, NO_MEMORY };

    // Makes room for at least one more byte behind the held partial line,
    // keeping one spare byte for the NUL of a last line without newline.
    int make_room()
    {
        if (begin > 0) {
            memmove(data, data + begin, end - begin);
            end -= begin;
            begin = 0;
        }
        if (size - end >= 2)
            return 1;
        const size_t grown = size == 0 ? initial_size : 2 * size;
        auto *bigger = static_cast<char *>(realloc(data, grown));
        if (bigger == nullptr) {
            errno = ENOMEM;
            return 0;
        }
        data = bigger;
        size = grown;
        return 1;
    }

    // Reads what standard input has ready, at most the free space.
    status fill()
    {
        if (make_room() == 0)
            return NO_MEMORY;
        for (;;) {
            const ssize_t n = read(STDIN_FILENO, data + end, size - end - 1);
            if (n > 0) {
                end += static_cast<size_t>(n);
                return LINE;
            }
            if (n == 0) {
                at_eof = true;
                return LINE;
            }
            if (errno != EINTR)
                return READ_ERROR;
        }
    }

    // The next line as a NUL-terminated text in *line.  Only a newline is
    // ever cut: a last line without one keeps all its bytes.  before_read
    // runs each time the reader is about to wait for input; its 0 stops the
    // reader with WRITE_ERROR.
    template <typename BeforeRead>
    status next(char **line, BeforeRead &&before_read)
    {
        size_t scanned = begin;
        for (;;) {
            auto *nl = static_cast<char *>(
                memchr(data + scanned, '\n', end - scanned));
            if (nl != nullptr) {
                *nl = '\0';
                *line = data + begin;
                begin = static_cast<size_t>(nl - data) + 1;
                return LINE;
            }
            if (at_eof) {
                if (begin == end)
                    return END;
                data[end] = '\0';
                *line = data + begin;
                begin = end;
                return LINE;
            }
            if (before_read() == 0)
                return WRITE_ERROR;
            const size_t held = end - begin;
            const status st = fill();
            if (st != LINE)
                return st;
            scanned = held; // fill() moved the held bytes to the front
        }
    }
};

} // namespace prefix_map_detail

// Runs a filter: takes the map from BUILD_PATH_PREFIX_MAP or, when the first
// argument begins with "-", from the first line of standard input; parses it
// once with parse; prints every name rewritten by the map, one per line.
// Names come from the remaining arguments, or in stdin mode from the further
// input lines (the arguments are then ignored).  Returns the exit status: 0
// for a completed run, 1 for a refused map, a read or write error, or a lack
// of storage.  The list is cleared on every way out.
inline int generic_main(int (*parse)(prefix_map **map_head, const char *arg),
                        int argc, char **argv)
{
    using namespace prefix_map_detail;

    static constexpr const char *write_error = "failed to write to stdout";
    static constexpr const char *no_memory = "failed to allocate memory";

    prefix_map *build_path_prefix_map = nullptr;
    const bool using_stdin = argc > 1 && argv[1][0] == '-';
    line_reader in;
    out_buffer out;
    const char *failure = nullptr;

    auto output_alloc = [&](size_t n) -> void * {
        char *room = out.reserve(n);
        if (room == nullptr)
            failure = out.write_failed ? write_error : no_memory;
        return room;
    };
    // Puts one name and its newline into the output buffer.
    auto emit = [&](const char *name) {
        char *mapped =
            prefix_map_remap_alloc(build_path_prefix_map, name, output_alloc);
        if (mapped == nullptr)
            return 0;
        const size_t len = strlen(mapped);
        if (mapped == name && output_alloc(len + 1) == nullptr)
            return 0;
        if (mapped == name)
            memcpy(out.data + out.used, name, len);
        // A rewritten name already stands at out.data + out.used; its NUL
        // becomes the newline.
        out.data[out.used + len] = '\n';
        out.used += len + 1;
        return 1;
    };
    // Output waits in the buffer only while more input is at hand: before
    // each read that may block, everything so far is written, so a program
    // that waits for each answer gets it, while a stream still leaves in
    // large blocks.
    auto flush_before_read = [&] { return out.flush(); };
    // Tells a clean end of input from a failure, which it records.
    auto ended = [&](line_reader::status st) {
        switch (st) {
        case line_reader::END:
            return true;
        case line_reader::WRITE_ERROR:
            failure = write_error;
            break;
        case line_reader::NO_MEMORY:
            failure = no_memory;
            break;
        default:
            failure = "failed to read from stdin";
            break;
        }
        return false;
    };

    const char *map_value = nullptr;
    char *line = nullptr;
    if (using_stdin) {
        const line_reader::status st = in.next(&line, [] { return 1; });
        if (st != line_reader::LINE) {
            if (ended(st)) // no map line at all: an empty map, no names
                return 0;
            goto err_report;
        }
        map_value = line;
    } else {
        map_value = getenv("BUILD_PATH_PREFIX_MAP");
    }

    // An unset variable leaves the list empty; a set but empty one parses to
    // an empty list.
    if (map_value != nullptr && parse(&build_path_prefix_map, map_value) == 0) {
        fputs("parse_prefix_map failed\n", stderr);
        goto err_exit;
    }

    if (using_stdin) {
        line_reader::status st;
        while ((st = in.next(&line, flush_before_read)) == line_reader::LINE)
            if (emit(line) == 0)
                goto err_report;
        if (!ended(st))
            goto err_report;
    } else {
        for (int i = 1; i < argc; ++i)
            if (emit(argv[i]) == 0)
                goto err_report;
    }
    if (out.flush() == 0) {
        failure = write_error;
        goto err_report;
    }
    prefix_map_clear(&build_path_prefix_map);
    return 0;

err_report:
    // Names put out before the failure are still written.  The report is
    // in the error-report form: the text, ": ", what errno says.
    if (failure != write_error) {
        const int err = errno;
        (void)out.flush();
        errno = err;
    }
    perror(failure);
err_exit:
    prefix_map_clear(&build_path_prefix_map);
    return 1;
}

#endif
