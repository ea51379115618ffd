// SPDX-License-Identifier: ISC
//
// line_stream.hpp - the names of stdin mode rewritten a block at a time.
//
// The newlines of the input held are found in one pass.  Each name is then
// matched, and its output is recorded as pieces rather than copied: a name
// no key matches only lengthens the run of unchanged input, while a
// rewritten one ends the run before it and adds its replacement.  The
// pieces are then copied out, a run or a replacement at a time.  The
// recording never branches on which key matched, which is as unpredictable
// as the names are, and for a small map neither does the matching.
//
// A line too long for the buffer is not held whole: once the bytes that can
// decide its match are in (the longest key and the byte behind it), its
// replacement goes out and the rest of the line is copied through as it
// arrives, so memory and time stay in proportion to the map and the block,
// not to the line.
//
// Everything held is answered before the caller reads again, so a program
// that waits for each answer gets it.

#ifndef DIRWARP_LINE_STREAM_HPP
#define DIRWARP_LINE_STREAM_HPP

#include <dirwarp/block_io.hpp>
#include <dirwarp/compact_index.hpp>
#include <dirwarp/prefix_index.hpp>
#include <dirwarp/small_map.hpp>
#include <dirwarp/window_map.hpp>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <span>
#include <string_view>

namespace dirwarp::stream {

// Maps of up to this many elements are matched by small_map, larger ones
// by the index (measured, see bench/README.md).
constexpr size_t small_map_limit = 16;

static_assert(small_map_limit <= small_map<stream_row>::max_keys);
static_assert(small_map<stream_row>::reach <= slack);
static_assert(window_map::reach <= slack);
static_assert(small_map_limit <= window_map::max_keys);

// One rule of a stream: a name that begins with key, followed by "/" or
// its end, begins with replacement instead.
//   {"/a", "/x"}: "/a/b" => "/x/b", "/a" => "/x", "/ab" unchanged
struct rule {
    std::string_view key;
    std::string_view replacement;
};

// The rules as the stream matches them: a row for each with a copy of its
// replacement that may be read past its end, in a small_map or in the
// index.
class stream_map {
  public:
    stream_map() = default;
    stream_map(const stream_map &) = delete;
    stream_map &operator=(const stream_map &) = delete;
    ~stream_map()
    {
        free(rows);
        free(bytes);
    }

    // Takes in rules, of which the first that matches a name wins.  The
    // keys' bytes must stay valid as long as the map; the replacements are
    // copied.  A small map of short keys is matched by a window of the
    // instructions isa, where the processor has them; none leaves every
    // name to the general path.  A window built to join drops the "/"
    // behind a key a name goes on after (window_map::build).  Returns 0
    // with errno set when no storage can be had.
    int build(std::span<const rule> rules, window_isa isa = best_window_isa(),
              bool join = false)
    {
        if (!window_isa_runs(isa))
            isa = window_isa::none;
        names_isa = isa;
        (void)names_window.build(rules, isa, join);
        // The copies stand one after the other: what a copy reads past the
        // end of one is the next, or the slack behind the last.
        size_t total = slack;
        for (const rule &r : rules) {
            total += r.replacement.size();
            longest = r.key.size() > longest ? r.key.size() : longest;
        }
        count = rules.size();
        rows =
            static_cast<stream_row *>(malloc((count + 1) * sizeof(stream_row)));
        bytes = static_cast<char *>(calloc(total, 1));
        if (rows == nullptr || bytes == nullptr) {
            errno = ENOMEM;
            return 0;
        }
        char *next = bytes;
        for (size_t i = 0; i < count; ++i) {
            const std::string_view with = rules[i].replacement;
            if (!with.empty())
                memcpy(next, with.data(), with.size());
            rows[i] = stream_row{next, with.size()};
            next += with.size();
        }
        if (is_small())
            return add_keys(small, rules);
        // The compact index first; the full index too when a key is too
        // long for it, or keys nest, which the full index follows.
        if (compact.build(rules, &compact_ready) == 0)
            return 0;
        if (compact_ready && !compact.has_nested())
            return 1;
        return add_keys(big, rules) != 0 ? big.link_nested() : 0;
    }

    // The row for a name and the length of its key; none() when no key
    // matches.
    struct match {
        const stream_row *row;
        size_t len;
    };

    [[nodiscard]] bool is_small() const { return count <= small_map_limit; }
    // The instructions that find the line ends of a large map's names and
    // copy them, as the window does a small map's; none for the general
    // path.
    [[nodiscard]] window_isa scan_isa() const { return names_isa; }
    // The window that takes the names it can, when the map has one.
    [[nodiscard]] const window_map &window() const { return names_window; }
    // How many bytes of a name decide its match: the longest key and the
    // boundary byte behind it.
    [[nodiscard]] size_t decided_by() const { return longest + 1; }
    [[nodiscard]] const stream_row *none() const { return &no_match; }
    // Where the rule of a row stands among the rules.
    [[nodiscard]] size_t position(const stream_row *row) const
    {
        if (!std::less<>()(row, rows) && std::less<>()(row, rows + count))
            return static_cast<size_t>(row - rows);
        return compact_index::rank_of(row);
    }

    // Calls f with a function object that matches a name, which must have
    // small_map::reach readable bytes behind it, by the small map.
    template <typename F> auto with_small_finder(F &&f) const
    {
        return small.with_finder([&f](const auto &find) {
            return f([&find](const char *name, size_t len) {
                const auto hit = find(name, len);
                return match{hit.entry, hit.len};
            });
        });
    }

    // The match of a name, which must have 8 readable bytes behind it, by
    // the index.
    [[nodiscard]] match find_big(const char *name, size_t len) const
    {
        if (compact_ready) {
            const compact_index::hit h = compact.find(name, len);
            if (!h.ask_index)
                return h.rec != nullptr ? match{&h.rec->row, h.rec->key_len}
                                        : match{&no_match, 0};
        }
        const auto hit = big.find(name, len);
        return match{hit.entry != nullptr ? hit.entry : &no_match, hit.len};
    }

  private:
    static constexpr char nothing[slack] = {};

    stream_row no_match{nothing, 0};
    stream_row *rows = nullptr; // one per entry, head first
    char *bytes = nullptr;      // the replacements' copies
    size_t count = 0;
    size_t longest = 0; // of the keys
    small_map<stream_row> small{&no_match};
    prefix_index<stream_row> big;
    compact_index compact;
    bool compact_ready = false; // whether compact holds the large map
    window_isa names_isa = window_isa::none;
    window_map names_window;

    // Adds the keys in order, so that of equal keys the first wins.
    template <typename Map> int add_keys(Map &map, std::span<const rule> rules)
    {
        // The rows stay the map's, freed with it, whether a key fails or
        // not (which the analyzer does not follow through a failed add).
        const stream_row *row = rows;
        for (const rule &r : rules) {
            const char *key = r.key.empty() ? "" : r.key.data();
            if (map.add(key, r.key.size(), row) == 0)
                return 0; // NOLINT(clang-analyzer-unix.Malloc)
            ++row;
        }
        return 1;
    }
};

// Rewrites the lines held by a line_reader into an out_buffer.
class line_stream {
  public:
    // A line held this long without its end goes out as it comes.
    static constexpr size_t long_line_at = stream::long_line_at;

    line_stream() = default;
    line_stream(const line_stream &) = delete;
    line_stream &operator=(const line_stream &) = delete;
    ~line_stream()
    {
        free(newline_at);
        free(pieces);
    }

    // Lines end with sep.  When cut_at_nul, a name ends at its first NUL
    // byte and the rest of its line is dropped; otherwise a NUL is a byte
    // like any other.  Returns 0 with errno set when no storage can be had.
    int prepare(char sep = '\n', bool cut_at_nul = true)
    {
        ends[0] = sep;
        cut = cut_at_nul && sep != '\0';
        newline_at =
            static_cast<size_t *>(malloc((batch + 8) * sizeof(size_t)));
        pieces = static_cast<piece *>(malloc(4 * (batch + 8) * sizeof(piece)));
        if (newline_at != nullptr && pieces != nullptr)
            return 1;
        errno = ENOMEM;
        return 0;
    }

    // Puts out every whole line in.data holds from in.begin, rewritten by
    // map, and moves in.begin past them; of a long line begun, what has
    // come of it.
    failure rewrite(const stream_map &map, line_reader &in, out_buffer &out)
    {
        if (state != inside::none) {
            if (const failure f = go_on(in, out); f != failure::none)
                return f;
            if (state != inside::none)
                return failure::none;
        }
        if (map.is_small())
            return map.with_small_finder([&](const auto &find) {
                if (map.window().usable_for(ends[0]))
                    if (const failure f = take_window(
                            [&](const char *p, const char *end, char **o,
                                const char *room_end) {
                                return map.window().run(p, end, o, room_end,
                                                        ends[0], cut);
                            },
                            in, out, find);
                        f != failure::none)
                        return f;
                return rewrite(in, out, map.none(), map.decided_by(), find);
            });
        const auto find = [&map](const char *name, size_t len) {
            return map.find_big(name, len);
        };
        if (map.scan_isa() != window_isa::none)
            if (const failure f = take_window(
                    [&](const char *p, const char *end, char **o,
                        const char *room_end) {
                        return window_map::scan(
                            map.scan_isa(), p, end, o, room_end, ends[0], cut,
                            [&map](const char *name, size_t len) {
                                const stream_map::match m =
                                    map.find_big(name, len);
                                return window_map::found{m.row->replacement,
                                                         m.row->len, m.len};
                            });
                    },
                    in, out, find);
                f != failure::none)
                return f;
        return rewrite(in, out, map.none(), map.decided_by(), find);
    }

    // Whether a long line is being copied through: its start has gone out,
    // its end not yet.
    [[nodiscard]] bool inside_line() const { return state != inside::none; }

    // At the end of input, or before a read error: ends a long line that
    // lacked its newline with one, as a short one is.
    failure end_input(out_buffer &out)
    {
        if (state == inside::none)
            return failure::none;
        state = inside::none;
        return out.put(ends, 1);
    }

  private:
    struct piece {
        const char *data; // with slack behind it
        size_t len;
    };

    // Input is gone through in batches of this many bytes, so that the
    // newlines found and the pieces recorded stay in the processor's cache.
    static constexpr size_t batch = 4096;

    char ends[slack] = {'\n'}; // the line end, then slack to copy it from
    bool cut = true;           // whether a NUL byte ends a name

    size_t *newline_at = nullptr; // batch + 8
    piece *pieces = nullptr;      // 4 for each line a batch can hold
    // The line held, unended, from in.begin to in.scanned has a NUL byte.
    bool held_nul = false;
    // Where in a long line whose match is decided the input stands: its
    // rest is copied through, or after a NUL byte dropped.
    enum class inside { none, copying, dropping };
    inside state = inside::none;

    // Where the current batch stands.
    struct cursor {
        const char *data;
        size_t run; // start of the input not yet recorded
        size_t n;   // pieces recorded
        const stream_row *none;
    };

    // The newlines are looked for from in.scanned on: what lies before it
    // was gone through by an earlier call, so a line that comes in many
    // reads is scanned once.
    template <typename Find>
    failure rewrite(line_reader &in, out_buffer &out, const stream_row *none,
                    size_t decided_by, const Find &find)
    {
        cursor c{in.data, in.begin, 0, none};
        size_t line = in.begin;
        for (size_t from = in.scanned; from < in.end; from += batch) {
            const size_t to = in.end - from < batch ? in.end : from + batch;
            // Whether the batch may hold a NUL: the scan also sees bytes
            // past its end.  A line begun in an earlier batch may hold one
            // there.
            bool here = false;
            const size_t lines =
                find_newlines(c.data, from, to, newline_at, &here, ends[0]);
            const bool nul = cut && (here || held_nul);
            c.n = 0;
            for (size_t j = 0; j < lines; ++j) {
                const size_t stop = newline_at[j];
                if (nul)
                    record_cut(c, line, stop, find);
                else
                    record(c, line, find(c.data + line, stop - line));
                line = stop + 1;
            }
            // Only the bytes of this batch are looked at again: the line
            // left unended began in it, or the batches before told theirs.
            const size_t seen = lines == 0 ? from : line;
            held_nul =
                (lines == 0 && held_nul) ||
                (nul && memchr(c.data + seen, '\0', to - seen) != nullptr);
            if (const failure f = put(out, c.n); f != failure::none)
                return f;
        }
        in.begin = line;
        in.scanned = in.end;
        if (const failure f = out.put(c.data + c.run, line - c.run);
            f != failure::none)
            return f;
        const size_t held = in.end - line;
        if (held < long_line_at || (held < decided_by && !held_nul))
            return failure::none;
        return begin_long(in, out, find);
    }

    // Puts out the whole lines held from in.begin on by the window, those
    // it cannot take (long ones, NUL bytes) one at a time by find, up to
    // the first line not yet ended, and moves in.begin past them.
    template <typename Run, typename Find>
    failure take_window(const Run &run, line_reader &in, out_buffer &out,
                        const Find &find)
    {
        if (out.size < block_size && out.reserve(block_size) == 0)
            return failure::no_memory;
        const char *const start = in.data + in.begin;
        const char *const end = in.data + in.end;
        const char *p = start;
        failure f = failure::none;
        while (p < end) {
            char *o = out.data + out.used;
            // The buffer stays out's, which the analyzer loses track of
            // through the runner.
            p = run(p, end, &o, // NOLINT(clang-analyzer-unix.Malloc)
                    out.data + out.size - window_map::most_out);
            out.used = static_cast<size_t>(o - out.data);
            if (p == end)
                break;
            if (out.size - out.used < window_map::most_out) {
                if (out.flush() == 0) {
                    f = failure::write;
                    break;
                }
                continue;
            }
            const auto *nl = static_cast<const char *>(
                memchr(p, ends[0], static_cast<size_t>(end - p)));
            if (nl == nullptr)
                break;
            f = put_line(p, static_cast<size_t>(nl - p), out, find);
            if (f != failure::none)
                break;
            p = nl + 1;
        }
        if (p != start) {
            // The line held now is another.
            in.begin = static_cast<size_t>(p - in.data);
            in.scanned = in.scanned > in.begin ? in.scanned : in.begin;
            held_nul = false;
        }
        return f;
    }

    // One whole line of len bytes at line, its name cut at a NUL byte.
    template <typename Find>
    failure put_line(const char *line, size_t len, out_buffer &out,
                     const Find &find)
    {
        const auto *nul =
            cut ? static_cast<const char *>(memchr(line, '\0', len)) : nullptr;
        const size_t name_len =
            nul != nullptr ? static_cast<size_t>(nul - line) : len;
        const stream_map::match m = find(line, name_len);
        if (const failure f = out.put(m.row->replacement, m.row->len);
            f != failure::none)
            return f;
        if (const failure f = out.put(line + m.len, name_len - m.len);
            f != failure::none)
            return f;
        return out.put(ends, 1);
    }

    // Puts out the match of the long line held, and what is held of its
    // rest.  Up to a NUL byte, the name is all there; without one, the
    // bytes held decide the match as the whole line would: every key ends,
    // with its boundary byte, within them.
    template <typename Find>
    failure begin_long(line_reader &in, out_buffer &out, const Find &find)
    {
        const char *name = in.data + in.begin;
        size_t len = in.end - in.begin;
        state = inside::copying;
        if (held_nul) {
            const auto *nul =
                static_cast<const char *>(memchr(name, '\0', len));
            len = static_cast<size_t>(nul - name);
            state = inside::dropping;
            held_nul = false;
        }
        const stream_map::match m = find(name, len);
        in.begin = in.end;
        if (const failure f = out.put(m.row->replacement, m.row->len);
            f != failure::none)
            return f;
        return out.put(name + m.len, len - m.len);
    }

    // The rest of a long line: copied up to its newline, or to a NUL byte
    // and then dropped to its newline, which ends the output line.
    failure go_on(line_reader &in, out_buffer &out)
    {
        const char *from = in.data + in.begin;
        const size_t held = in.end - in.begin;
        const auto *nl = static_cast<const char *>(memchr(from, ends[0], held));
        const size_t upto =
            nl != nullptr ? static_cast<size_t>(nl - from) : held;
        in.begin = nl != nullptr ? in.begin + upto + 1 : in.end;
        in.scanned = in.begin;
        if (state == inside::copying) {
            const auto *nul =
                cut ? static_cast<const char *>(memchr(from, '\0', upto))
                    : nullptr;
            const size_t n =
                nul != nullptr ? static_cast<size_t>(nul - from) : upto;
            if (nul != nullptr)
                state = inside::dropping;
            else if (nl != nullptr) {
                // The newline goes out with the rest.
                state = inside::none;
                return out.put(from, n + 1);
            }
            if (const failure f = out.put(from, n); f != failure::none)
                return f;
        }
        if (nl == nullptr)
            return failure::none;
        state = inside::none;
        return out.put(ends, 1);
    }

    // Records the output of the name at offset line: unchanged it lengthens
    // the run; rewritten it ends the run before it, adds its replacement
    // and starts the next run past its key.  The pieces are written either
    // way and counted only when they are needed, so that nothing branches.
    void record(cursor &c, size_t line, const stream_map::match &m) const
    {
        pieces[c.n] = piece{c.data + c.run, line - c.run};
        pieces[c.n + 1] = piece{m.row->replacement, m.row->len};
        const size_t rewritten = m.row != c.none ? 1 : 0;
        c.n += 2 * rewritten;
        c.run += rewritten * (line + m.len - c.run);
    }

    // The same for a line that may hold a NUL byte: the name ends there and
    // the rest of the line is dropped.
    template <typename Find>
    void record_cut(cursor &c, size_t line, size_t stop, const Find &find) const
    {
        const char *name = c.data + line;
        const auto *nul =
            static_cast<const char *>(memchr(name, '\0', stop - line));
        if (nul == nullptr) {
            record(c, line, find(name, stop - line));
            return;
        }
        const auto len = static_cast<size_t>(nul - name);
        record(c, line, find(name, len));
        pieces[c.n++] = piece{c.data + c.run, line + len - c.run};
        pieces[c.n++] = piece{ends, 1};
        c.run = stop + 1;
    }

    failure put(out_buffer &out, size_t n) const
    {
        for (size_t i = 0; i < n; ++i)
            if (const failure f = out.put(pieces[i].data, pieces[i].len);
                f != failure::none)
                return f;
        return failure::none;
    }
};

} // namespace dirwarp::stream

#endif
