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
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace prefix_map_detail {

// The part of a source prefix that takes part in matching: its trailing
// slashes do not, so "/a/" and "/a//" match as "/a" does, and "/" as "".
inline size_t match_len(const prefix_map *map)
{
    size_t len = map->old_len;
    while (len > 0 && map->old_prefix[len - 1] == '/')
        --len;
    return len;
}

// Whether the name of name_len bytes begins with the first len bytes of
// prefix and goes on with "/" or ends there.  The boundary byte is looked at
// first, as it rules out most prefixes.
inline bool matches(const char *name, size_t name_len, const char *prefix,
                    size_t len)
{
    if (len > name_len || (len < name_len && name[len] != '/'))
        return false;
    return memcmp(name, prefix, len) == 0;
}

} // namespace prefix_map_detail

// The first entry from the head whose source prefix matches old_name, or
// nullptr.  A source prefix matches when the name begins with it and goes on
// with "/" or ends there; its trailing slashes take no part, so "/" or ""
// match every absolute name and the empty name.  Nothing is normalised: ".",
// ".." and "//" are compared as bytes.  On a match *suffix points at the rest
// of old_name, empty or beginning with "/".
inline prefix_map *prefix_map_find(prefix_map *map, const char *old_name,
                                   const char **suffix, size_t *suf_len)
{
    const size_t name_len = strlen(old_name);
    for (; map != nullptr; map = map->next) {
        const size_t len = prefix_map_detail::match_len(map);
        if (prefix_map_detail::matches(old_name, name_len, map->old_prefix,
                                       len)) {
            *suffix = old_name + len;
            *suf_len = name_len - len;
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

namespace prefix_map_detail {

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

// Reads and writes go in blocks of this size: large enough that the system
// calls cost little, small enough that input and output buffers stay in the
// processor's cache (twice as much was measured to be slower).
constexpr size_t block_size = size_t{1} << 17;

// Bytes that may be read or written past the end of a short copy.
constexpr size_t copy_slack = 64;

// Copies n bytes; up to copy_slack bytes past either end may be touched, so
// that the common short copy takes one fixed-size move instead of a call.
inline void copy_short(char *dst, const char *src, size_t n)
{
    if (n <= copy_slack)
        memcpy(dst, src, copy_slack);
    else
        memcpy(dst, src, n);
}

inline uint64_t load_word(const char *p)
{
    uint64_t w = 0;
    memcpy(&w, p, sizeof w);
    return w;
}

// The list flattened into one array, head first, for rewriting a stream of
// names fast.  Each row holds the matched part of its source prefix as whole
// zero-padded words and a padded copy of its replacement, so that a name is
// tested against every row without a data-dependent branch: which entry
// matches a name is as unpredictable as the names are.  A last row with an
// empty replacement and nothing to skip stands for "no match".
//
// Names handed to find() must be followed by at least slack() readable
// bytes; what those hold does not change the result.
struct match_table {
    struct row {
        const char *old_words;  // match_len(map) bytes, zero-padded
        size_t len;             // match_len(map)
        size_t words;           // of old_words holding the len bytes
        uint64_t last_mask;     // the bytes of the last word that count
        const char *new_prefix; // copy_slack readable bytes past new_len
        size_t new_len;
    };

    row *rows = nullptr; // count rows and the no-match row
    size_t count = 0;
    char *bytes = nullptr; // the padded copies
    size_t longest = 0;    // the longest len

    match_table() = default;
    match_table(const match_table &) = delete;
    match_table &operator=(const match_table &) = delete;
    ~match_table()
    {
        free(rows);
        free(bytes);
    }

    static size_t words_for(size_t len) { return (len + 7) / 8; }

    // Returns 0 with errno set when no storage can be had.
    int build(const prefix_map *head)
    {
        size_t total = copy_slack; // the no-match row's empty replacement
        for (const prefix_map *map = head; map != nullptr; map = map->next) {
            ++count;
            total += 8 * words_for(match_len(map)) + map->new_len + copy_slack;
        }
        rows = static_cast<row *>(malloc((count + 1) * sizeof(row)));
        bytes = static_cast<char *>(calloc(total, 1));
        if (rows == nullptr || bytes == nullptr) {
            errno = ENOMEM;
            return 0;
        }
        char *next = bytes;
        row *r = rows;
        for (const prefix_map *map = head; map != nullptr; map = map->next) {
            r->len = match_len(map);
            r->words = words_for(r->len);
            r->last_mask = last_mask_for(r->len);
            r->old_words = next;
            memcpy(next, map->old_prefix, r->len);
            next += 8 * r->words;
            r->new_prefix = next;
            r->new_len = map->new_len;
            memcpy(next, map->new_prefix, map->new_len);
            next += map->new_len + copy_slack;
            if (r->len > longest)
                longest = r->len;
            ++r;
        }
        *r = row{next, 0, 0, 0, next, 0};
        return 1;
    }

    // A word whose first len % 8 bytes are set, or all of them.
    static uint64_t last_mask_for(size_t len)
    {
        unsigned char bytes_set[8] = {};
        const size_t n = len % 8 == 0 ? 8 : len % 8;
        memset(bytes_set, 0xFF, n);
        uint64_t mask = 0;
        memcpy(&mask, bytes_set, sizeof mask);
        return mask;
    }

    // Readable bytes find() needs past the end of a name.
    [[nodiscard]] size_t slack() const
    {
        const size_t need = longest + 8;
        return need > copy_slack ? need : copy_slack;
    }

    // The matching rule of prefix_map_find, computed without branching on
    // the name's bytes: the first len bytes equal, then "/" or the end.
    static bool row_matches(const row &r, const char *name, size_t name_len)
    {
        uint64_t diff = 0;
        for (size_t w = 0; w + 1 < r.words; ++w)
            diff |= load_word(name + 8 * w) ^ load_word(r.old_words + 8 * w);
        if (r.words > 0) {
            const size_t w = r.words - 1;
            diff |= (load_word(name + 8 * w) ^ load_word(r.old_words + 8 * w)) &
                    r.last_mask;
        }
        const bool boundary = (name[r.len] == '/') | (r.len == name_len);
        return (diff == 0) & boundary & (r.len <= name_len);
    }

    // The first matching row from the head, or the no-match row.
    const row &find(const char *name, size_t name_len) const
    {
        // A group of rows at a time, a bit each, the first set bit wins.
        const row *const last = rows + count;
        for (const row *group = rows; group != last;) {
            const row *const group_end = last - group > 64 ? group + 64 : last;
            uint64_t hits = 0;
            unsigned bit = 0;
            for (const row *r = group; r != group_end; ++r, ++bit)
                hits |= uint64_t{row_matches(*r, name, name_len)} << bit;
            if (hits != 0)
                return group[__builtin_ctzll(hits)];
            group = group_end;
        }
        return *last;
    }
};

// Output collected in one heap buffer and written in large blocks.  The
// buffer grows only for a name longer than itself.
struct out_buffer {
    char *data = nullptr;
    size_t used = 0;
    size_t size = 0;
    bool write_failed = false; // why the last reserve() gave nothing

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
    // too full and grows when n alone exceeds the buffer.
    char *reserve(size_t n)
    {
        if (size - used >= n)
            return data + used;
        write_failed = used > 0 && flush() == 0;
        if (write_failed)
            return nullptr;
        if (n > size) {
            size_t grown = size == 0 ? block_size : 2 * size;
            if (grown < n)
                grown = n;
            if (resize_block(&data, grown) == 0)
                return nullptr;
            size = grown;
        }
        return data;
    }

    // Puts the name rewritten by r, and a newline, in.  The name is
    // followed by at least copy_slack readable bytes.
    int put_name(const match_table::row &r, const char *name, size_t len)
    {
        const size_t tail = len - r.len;
        const size_t n = r.new_len + tail + 1;
        char *dst = reserve(n + 2 * copy_slack);
        if (dst == nullptr)
            return 0;
        copy_short(dst, r.new_prefix, r.new_len);
        copy_short(dst + r.new_len, name + r.len, tail);
        dst[n - 1] = '\n';
        used += n;
        return 1;
    }
};

// The first newline or NUL byte in [p, end), or end.  The 16 bytes after end
// must be readable.
inline const char *find_stop(const char *p, const char *end)
{
#if defined(__SSE2__)
    // Sixteen bytes a time, both bytes at once: most lines are shorter
    // than the set-up of a library search.
    const __m128i newline = _mm_set1_epi8('\n');
    const __m128i nul = _mm_setzero_si128();
    for (; p < end; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const auto hits = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(v, newline), _mm_cmpeq_epi8(v, nul))));
        if (hits != 0) {
            p += __builtin_ctz(hits);
            return p < end ? p : end;
        }
    }
    return end;
#else
    const auto *nl = static_cast<const char *>(memchr(p, '\n', end - p));
    const char *limit = nl == nullptr ? end : nl;
    const auto *zero = static_cast<const char *>(memchr(p, '\0', limit - p));
    return zero == nullptr ? limit : zero;
#endif
}

// Input read in large blocks and cut into lines in place.  Only the longest
// line is held at a time.
struct line_reader {
    // Bytes kept readable (and zero) behind the data, for find_stop and
    // for match_table::find.
    size_t slack = copy_slack;

    char *data = nullptr;
    size_t begin = 0; // first byte not yet handed out
    size_t end = 0;   // one past the last byte read
    size_t size = 0;  // of data, without the slack
    bool at_eof = false;

    line_reader() = default;
    line_reader(const line_reader &) = delete;
    line_reader &operator=(const line_reader &) = delete;
    ~line_reader() { free(data); }

    enum status { LINE, END, READ_ERROR, WRITE_ERROR, NO_MEMORY };

    // Keeps n readable bytes behind the data from now on.  Returns 0 with
    // errno set when no storage can be had.
    int set_slack(size_t n)
    {
        if (resize_block(&data, size + n) == 0)
            return 0;
        slack = n;
        memset(data + end, 0, slack);
        return 1;
    }

    // Moves the held partial line to the front and makes room behind it,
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
        const size_t grown = size == 0 ? block_size : 2 * size;
        if (resize_block(&data, grown + slack) == 0)
            return 0;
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
                memset(data + end, 0, slack);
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

    // The next line in *line and *len, NUL-terminated in place.  Only a
    // newline is ever cut: a last line without one keeps all its bytes.  A
    // line is used only up to its first NUL byte.  before_read runs each time
    // the reader is about to wait for input; its 0 stops the reader with
    // WRITE_ERROR.
    template <typename BeforeRead>
    status next(char **line, size_t *len, BeforeRead &&before_read)
    {
        static constexpr size_t uncut = SIZE_MAX;
        size_t scanned = begin; // [begin, scanned) holds no newline
        size_t cut = uncut;     // length up to the first NUL, once seen
        for (;;) {
            const char *stop = find_stop(data + scanned, data + end);
            const auto at = static_cast<size_t>(stop - data);
            if (at < end && *stop == '\0') {
                if (cut == uncut)
                    cut = at - begin;
                scanned = at + 1;
                continue;
            }
            if (at < end || at_eof) {
                if (at == begin && at_eof)
                    return END;
                *line = data + begin;
                *len = cut == uncut ? at - begin : cut;
                data[begin + *len] = '\0';
                begin = at < end ? at + 1 : at;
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

// A name copied into a buffer with the slack that match_table::find and
// out_buffer::put_name read past its end.  The buffer is reused.
struct padded_name {
    char *data = nullptr;
    size_t size = 0;

    padded_name() = default;
    padded_name(const padded_name &) = delete;
    padded_name &operator=(const padded_name &) = delete;
    ~padded_name() { free(data); }

    // The copy, or nullptr with errno set when no storage can be had.
    const char *hold(const char *name, size_t len, size_t slack)
    {
        if (data == nullptr || len + slack > size) {
            if (resize_block(&data, len + slack) == 0)
                return nullptr;
            size = len + slack;
        }
        memcpy(data, name, len);
        memset(data + len, 0, slack);
        return data;
    }
};

// What one run of the filter works with besides the list: where names come
// from and go to, and the first failure met, as the text to report.
struct filter {
    static constexpr const char *write_error = "failed to write to stdout";
    static constexpr const char *no_memory = "failed to allocate memory";
    static constexpr const char *read_error = "failed to read from stdin";

    line_reader in;
    out_buffer out;
    match_table table;
    padded_name arg;
    const char *failure = nullptr;

    // Tells a clean end of input from a failure, which it records.
    bool ended(line_reader::status st)
    {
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
            failure = read_error;
            break;
        }
        return false;
    }

    // Makes the lookup table for the parsed list.
    int prepare(const prefix_map *head, bool using_stdin)
    {
        if (table.build(head) == 0 ||
            (using_stdin && in.set_slack(table.slack()) == 0)) {
            failure = no_memory;
            return 0;
        }
        return 1;
    }

    // Puts one name, rewritten or as it is, and its newline into the output.
    // This is prefix_map_remap_alloc with the output buffer for storage, so
    // nothing is allocated per name.
    int emit(const char *name, size_t len)
    {
        if (out.put_name(table.find(name, len), name, len) != 0)
            return 1;
        failure = out.write_failed ? write_error : no_memory;
        return 0;
    }

    // The lines of standard input after the map line, to the end.  Output
    // waits in the buffer only while more input is at hand: before each read
    // that may block, everything so far is written, so a program that waits
    // for each answer gets it, while a stream still leaves in large blocks.
    int rewrite_stdin()
    {
        char *line = nullptr;
        size_t len = 0;
        line_reader::status st;
        while ((st = in.next(&line, &len, [this] { return out.flush(); })) ==
               line_reader::LINE)
            if (emit(line, len) == 0)
                return 0;
        return ended(st) ? 1 : 0;
    }

    int rewrite_args(int argc, char **argv)
    {
        for (int i = 1; i < argc; ++i) {
            const size_t len = strlen(argv[i]);
            const char *name = arg.hold(argv[i], len, table.slack());
            if (name == nullptr) {
                failure = no_memory;
                return 0;
            }
            if (emit(name, len) == 0)
                return 0;
        }
        return 1;
    }

    int finish()
    {
        if (out.flush() != 0)
            return 1;
        failure = write_error;
        return 0;
    }

    // Names put out before the failure are still written.  The report is in
    // the error-report form: the text, ": ", what errno says.
    void report()
    {
        if (failure != write_error) {
            const int err = errno;
            (void)out.flush();
            errno = err;
        }
        perror(failure);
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
    prefix_map *build_path_prefix_map = nullptr;
    const bool using_stdin = argc > 1 && argv[1][0] == '-';
    prefix_map_detail::filter run;

    const char *map_value = nullptr;
    if (using_stdin) {
        char *line = nullptr;
        size_t len = 0;
        const auto st = run.in.next(&line, &len, [] { return 1; });
        if (st != prefix_map_detail::line_reader::LINE) {
            if (run.ended(st)) // no map line at all: an empty map, no names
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
    if (run.prepare(build_path_prefix_map, using_stdin) == 0 ||
        (using_stdin ? run.rewrite_stdin() : run.rewrite_args(argc, argv)) ==
            0 ||
        run.finish() == 0)
        goto err_report;
    prefix_map_clear(&build_path_prefix_map);
    return 0;

err_report:
    run.report();
err_exit:
    prefix_map_clear(&build_path_prefix_map);
    return 1;
}

#endif
