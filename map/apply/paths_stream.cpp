// SPDX-License-Identifier: ISC
//
// paths_stream.cpp - apply's paths rule over standard input, a record at a
// time.
//
// Most names are plain: no "//", no "." piece, no "/" at the end.  The
// components of a plain name match those of a source prefix exactly when
// its bytes begin with the prefix's components joined by single "/"s, at a
// "/" or its end: the strings rule, with each source prefix in that joined
// form.  So plain names are matched by the stream engine's map (a small
// map, or the index of a large one), their source prefixes split by the
// paths rule's component model, and the pair's replacement joined with the
// rest by the rule's own join; every other name, and relative names where
// a source prefix without components matches every name, go to the
// library.
//
// A record too long to hold is not held: once the components that can
// decide its match are in, its head goes out and the rest is copied through
// as it arrives, less the "/" and "." pieces at its end, which the rule
// drops and which are held back until something else follows them.

#include "apply/paths_stream.hpp"

#include "common/messages.hpp"

#include <dirwarp/block_io.hpp>
#include <dirwarp/block_writer.hpp>
#include <dirwarp/byte_mask.hpp>
#include <dirwarp/line_stream.hpp>

#include "path.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dirwarp::tool::apply {

namespace {

// Pieces are the bytes between "/"s; empty ones and "." stand for nothing.
bool is_filler(std::string_view piece)
{
    return piece.empty() || piece == ".";
}

// What decides the match of a long name: the trie of the source prefixes
// is at most as deep as the most components a source prefix has that a
// name's pieces stand for (".." and names), and cannot follow a piece
// longer than its longest one.
struct reach {
    size_t pieces = 0;
    size_t piece_len = 2; // ".." is a component of its own

    explicit reach(const dirwarp::map &map)
    {
        for (size_t i = 1; i <= map.size(); ++i) {
            size_t n = 0;
            auto components = paths::path_components(map.at(i).source);
            while (const std::optional<paths::PathComponent> c =
                       components.next()) {
                if (c->kind != paths::ComponentKind::DOTDOT &&
                    c->kind != paths::ComponentKind::NAME)
                    continue;
                ++n;
                piece_len =
                    c->span.size() > piece_len ? c->span.size() : piece_len;
            }
            pieces = n > pieces ? n : pieces;
        }
    }
};

// How far the beginning of a record held goes towards deciding its match,
// counted as it grows, so that each byte is looked at once.
struct decision {
    size_t pieces = 0; // ended by "/", standing for something
    size_t start = 0;  // of the piece not yet ended

    // Whether the bytes held decide the match as the whole record would:
    // they hold one piece more than the trie is deep, or a piece too long
    // to follow in it, ended or not.
    bool decided(std::string_view held, const reach &r)
    {
        for (;;) {
            const auto *slash = static_cast<const char *>(
                memchr(held.data() + start, '/', held.size() - start));
            if (slash == nullptr)
                break;
            const auto end = static_cast<size_t>(slash - held.data());
            const std::string_view piece = held.substr(start, end - start);
            if (piece.size() > r.piece_len)
                return true;
            pieces += is_filler(piece) ? 0 : 1;
            start = end + 1;
            if (pieces > r.pieces)
                return true;
        }
        return held.size() - start > r.piece_len;
    }
};

// The rest of a matched long name, put out as it comes but for the "/"
// and "." pieces at its end.
class trimmed_copy {
  public:
    void put(std::string_view bytes, Output &out)
    {
        // Past the last byte that is neither "/" nor ".", everything before
        // it stands: it ends inside a piece that stands for something.
        size_t last = bytes.size();
        while (last > 0 && (bytes[last - 1] == '/' || bytes[last - 1] == '.'))
            --last;
        if (last > 0) {
            out.put(held_);
            out.put(bytes.substr(0, last));
            held_.clear();
            inside_ = true;
            dots_ = 0;
        }
        for (const char c : bytes.substr(last))
            take(c, out);
    }

    // The record ends: what is held is dropped.
    void end()
    {
        held_.clear();
        inside_ = false;
        dots_ = 0;
    }

  private:
    std::string held_;    // "/" and "." pieces that may yet be dropped
    bool inside_ = false; // in a piece that stands for something
    size_t dots_ = 0;     // in the held piece so far

    void take(char c, Output &out)
    {
        if (inside_) {
            if (c != '/') {
                out.put(std::string_view(&c, 1));
                return;
            }
            inside_ = false;
        }
        held_ += c;
        dots_ = c == '/' ? 0 : dots_ + 1;
        if (dots_ == 2) {
            // ".." and longer stand for something.
            out.put(held_);
            held_.clear();
            inside_ = true;
            dots_ = 0;
        }
    }
};

// Bits 0 to n - 1.
uint64_t low_bits(size_t n)
{
    return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
}

// Whether name is plain: not empty, no "//" or "/./" in it, no "/" or "/."
// at its end, no "." piece at its start.  Reads up to 63 bytes past its
// end, whose values do not matter.
bool is_plain(const char *name, size_t n)
{
    if (n == 0 || name[n - 1] == '/' ||
        (n >= 2 && name[n - 2] == '/' && name[n - 1] == '.') ||
        (name[0] == '.' && (n == 1 || name[1] == '/')))
        return false;
    // 64 bytes at a time, each window placed 62 bytes after the last, so
    // that a "/./" is seen whole in one of them.
    for (size_t base = 0; base + 1 < n; base += 62) {
        uint64_t slashes = 0;
        uint64_t dots = 0;
        for (size_t i = 0; i < 4; ++i) {
            const char *p = name + base + 16 * i;
            slashes |= uint64_t{stream::bytes_equal_to_16(p, '/')} << (16 * i);
            dots |= uint64_t{stream::bytes_equal_to_16(p, '.')} << (16 * i);
        }
        const size_t left = n - base;
        const uint64_t doubled = slashes & (slashes >> 1) & low_bits(left - 1);
        const uint64_t dotted =
            slashes & (dots >> 1) & (slashes >> 2) & low_bits(left - 2);
        if (((doubled | dotted) & low_bits(62)) != 0)
            return false;
    }
    return true;
}

// The strings rule that finds the paths rule's pair for plain names: each
// source prefix as its components joined by single "/"s.  The match is put
// out by the rule's own join.
class plain_rule {
  public:
    explicit plain_rule(const dirwarp::map &map)
    {
        // The rightmost element first, so that of equal source prefixes
        // the rightmost wins.
        const size_t n = map.size();
        keys_.reserve(n);
        heads_.reserve(n);
        rules_.reserve(n);
        skips_.reserve(n + 1);
        for (size_t i = n; i >= 1; --i)
            add(map.at(i));
        skips_.push_back(0);
        ready_ = names_.build(rules_, stream::best_window_isa(), true) != 0;
    }

    [[nodiscard]] bool ready() const { return ready_; }
    [[nodiscard]] const stream::stream_map &names() const { return names_; }

    // Whether whole names held may be rewritten in one pass each
    // (window_map.hpp), plain ones of a small map by its window, of a
    // large one by the window's scan: not where relative names need the
    // library.
    [[nodiscard]] bool by_window(char separator) const
    {
        if (every_name_)
            return false;
        return names_.is_small()
                   ? names_.window().usable_for(separator)
                   : names_.scan_isa() != stream::window_isa::none;
    }

    // Whether a plain name needs the library after all: a relative name
    // where a source prefix without components matches every name, which
    // the strings rule matches to absolute names alone.
    [[nodiscard]] bool needs_library(std::string_view name) const
    {
        return every_name_ && name[0] != '/';
    }

    // A plain name matched as m, in the pieces the paths rule puts out,
    // the separator of the join already behind the replacement:
    //   "/a" => "/x", name "/a/b" => {"/x/", "", "b"}
    //   ""   => "/x", name "/a/b" => {"", "", "/a/b"}
    //   no match,    name "a/b"  => {"", "", "a/b"}
    [[nodiscard, gnu::always_inline]] paths::JoinPieces
    rewrite(const stream::stream_map::match &m, std::string_view name) const
    {
        const size_t at =
            m.row != names_.none() ? names_.position(m.row) : skips_.size() - 1;
        const size_t from = m.len + (m.len < name.size() ? skips_[at] : 0);
        return {{m.row->replacement, m.row->len}, {}, name.substr(from)};
    }

    // The same for the window's scan of a large map: the replacement, and
    // how much of the name goes with the key.  Only when by_window(), so
    // the "/" behind every key goes.
    [[nodiscard, gnu::always_inline]] stream::window_map::found
    scanned(const stream::stream_map::match &m, size_t name_len) const
    {
        const bool skip = (m.row != names_.none()) & (m.len < name_len);
        return {m.row->replacement, m.row->len, m.len + size_t{skip}};
    }

  private:
    stream::stream_map names_;
    // Each source prefix in the joined form, its replacement with the
    // separator the rule joins it with the rest of a plain name, and the
    // rules with them, rightmost first; reserved, so that the rules' views
    // stay valid.
    std::vector<std::string> keys_;
    std::vector<std::string> heads_;
    std::vector<stream::rule> rules_;
    // Whether the "/" behind the key goes (1), as it does behind a
    // component.  By position among the rules, and one more for no match.
    std::vector<size_t> skips_;
    bool every_name_ = false;
    bool ready_ = false;

    void add(const dirwarp::pair &p)
    {
        std::string key;
        size_t components = 0;
        auto at = paths::path_components(p.source);
        while (const std::optional<paths::PathComponent> c = at.next()) {
            if (c->kind == paths::ComponentKind::DOT)
                return; // no plain name has a "." component
            if (c->kind != paths::ComponentKind::ROOT && components > 0)
                key += '/';
            if (c->kind != paths::ComponentKind::ROOT)
                key += c->span;
            ++components;
        }
        // Behind the key of a plain name the rest is empty or begins with
        // "/"; without components the rest is the whole name, absolute
        // where the strings rule matches it.
        const bool whole = components == 0;
        const paths::JoinPieces j =
            paths::path_join_pieces(p.replacement, whole ? "/" : "");
        every_name_ = every_name_ || whole;
        keys_.push_back(std::move(key));
        heads_.push_back(std::string(j.head) + std::string(j.sep));
        rules_.push_back({keys_.back(), heads_.back()});
        skips_.push_back(whole ? 0U : 1U);
    }
};

// A long record whose match is decided, and how its rest goes out.
class long_record {
  public:
    long_record(const dirwarp::map &map, char separator)
        : map_(map), reach_(map), separator_(separator)
    {
    }

    [[nodiscard]] bool active() const { return mode_ != mode::none; }

    // Takes what is held of a record, unended: its rest when its head is
    // out, else its head once that decides the match.  Returns whether it
    // took the bytes.
    bool take(std::string_view held, Output &out)
    {
        if (mode_ != mode::none) {
            copy(held, out);
            return true;
        }
        if (held.size() < long_record_bytes || !decision_.decided(held, reach_))
            return false;
        const dirwarp::rewritten r = map_.paths(held);
        if (!r.matched()) {
            mode_ = mode::plain;
            out.put(held);
            return true;
        }
        out.put(r.head);
        out.put(r.sep);
        mode_ = mode::trimmed;
        copy(held.substr(static_cast<size_t>(r.tail.data() - held.data())),
             out);
        return true;
    }

    // A record ended that was put out by other means.
    void forget() { decision_ = decision{}; }

    // The end of a record: of a long one, its last bytes; of another, all
    // of it.
    void end(std::string_view rest, Output &out)
    {
        forget();
        if (mode_ == mode::none) {
            const dirwarp::rewritten r = map_.paths(rest);
            out.put(r.head, r.sep, r.tail, separator_);
            return;
        }
        copy(rest, out);
        finish(out);
    }

    // The input ends, or fails: a long record without its separator gets
    // one.
    void end_input(Output &out)
    {
        if (mode_ != mode::none)
            finish(out);
    }

    // Records held this long without their end go out as they come.
    static constexpr size_t long_record_bytes = stream::long_line_at;

  private:
    enum class mode { none, plain, trimmed };

    const dirwarp::map &map_;
    reach reach_;
    char separator_;
    decision decision_;
    mode mode_ = mode::none;
    trimmed_copy rest_;

    void copy(std::string_view bytes, Output &out)
    {
        if (mode_ == mode::plain)
            out.put(bytes);
        else
            rest_.put(bytes, out);
    }

    void finish(Output &out)
    {
        rest_.end();
        mode_ = mode::none;
        out.put(std::string_view(&separator_, 1));
    }
};

// The rule's part of the stream: the records read, a long one followed,
// the output, whose blocks a long stream hands to a writer thread.
template <typename Find> class record_work {
  public:
    record_work(const dirwarp::map &map, const plain_rule &plain,
                char separator, const Find &find, Output &out)
        : plain_(plain), find_(find), record_(map, separator),
          separator_(separator), windowed_(plain.by_window(separator)),
          out_(out)
    {
        in_.sep = separator;
    }

    // Rewrites all of standard input.  Returns false for a read error,
    // with errno set, once everything read before it is written.
    bool rewrite_all()
    {
        const bool input_waits = stream::reads_may_wait(STDIN_FILENO);
        if (out_.blocks().reserve(stream::out_block) == 0) {
            errno = ENOMEM;
            fatal("failed to allocate memory");
        }
        // Ends before the output's blocks it writes from.
        stream::block_writer writer;
        bool writer_asked = false;
        for (;;) {
            switch (next_records()) {
            case stream::line_reader::NEED_INPUT:
                if (record_.take(in_.held(), out_))
                    in_.drop_held();
                // A partial block goes out before a read that may wait,
                // so that a program waiting for each answer gets it.
                if (input_waits)
                    out_.flush();
                fill_in();
                // As in the strings rule: a long stream's blocks are
                // written by a thread beside the work.
                writer.start_for(out_.blocks(), in_.held().size(),
                                 record_.active(), &writer_asked);
                break;
            case stream::line_reader::END:
                record_.end_input(out_);
                written_by_itself(writer);
                return true;
            default: {
                const int err = errno;
                record_.end_input(out_);
                written_by_itself(writer);
                errno = err;
                return false;
            }
            }
        }
    }

  private:
    const plain_rule &plain_;
    const Find &find_;
    stream::line_reader in_;
    long_record record_;
    char separator_;
    bool windowed_; // whether plain names go by the window
    Output &out_;

    // Reads what standard input has ready; a read error is kept for
    // next_records() to tell.
    void fill_in()
    {
        if (in_.fill() != stream::failure::none) {
            errno = ENOMEM;
            fatal("failed to allocate memory");
        }
    }

    // Hands the last block to the writer, waits until all is written and
    // makes the output write itself again, as the verb goes on with it.
    void written_by_itself(stream::block_writer &writer)
    {
        if (!writer.started())
            return;
        if (out_.blocks().flush() == 0 || writer.detach(out_.blocks()) == 0)
            output_failed();
    }

    // Puts out the whole plain names held from the first on, each in one
    // pass, up to the first one the window cannot take (not plain, longer
    // than the window, not ended), and moves the reader past them.
    void take_window()
    {
        stream::out_buffer &out = out_.blocks();
        constexpr size_t most_out = stream::window_map::most_out;
        const char *const start = in_.data + in_.begin;
        const char *const end = in_.data + in_.end;
        const char *p = start;
        while (p < end) {
            if (out.size - out.used < most_out) {
                out_.flush();
                continue;
            }
            char *o = out.data + out.used;
            p = window_run(p, end, &o, out.data + out.size - most_out);
            out.used = static_cast<size_t>(o - out.data);
            if (p == end || out.size - out.used >= most_out)
                break;
        }
        if (p == start)
            return;
        in_.begin = static_cast<size_t>(p - in_.data);
        in_.scanned = in_.scanned > in_.begin ? in_.scanned : in_.begin;
        record_.forget();
    }

    // The window's run from p: of a small map by its keys, of a large one
    // by its index.
    const char *window_run(const char *p, const char *end, char **o,
                           const char *room_end) const
    {
        const stream::stream_map &names = plain_.names();
        if (names.is_small())
            return names.window().run(p, end, o, room_end, separator_, false);
        return stream::window_map::scan(
            names.scan_isa(), p, end, o, room_end, separator_, false,
            [this](const char *name, size_t len) {
                return plain_.scanned(find_(name, len), len);
            },
            true);
    }

    // Rewrites the whole records held; returns why it stopped.
    stream::line_reader::status next_records()
    {
        std::string_view name;
        for (;;) {
            if (windowed_ && !record_.active())
                take_window();
            const stream::line_reader::status s = in_.next_record(&name);
            if (s != stream::line_reader::LINE)
                return s;
            if (!record_.active() && is_plain(name.data(), name.size()) &&
                !plain_.needs_library(name)) {
                const paths::JoinPieces j =
                    plain_.rewrite(find_(name.data(), name.size()), name);
                record_.forget();
                out_.put(j.head, j.sep, j.tail, separator_);
                continue;
            }
            record_.end(name, out_);
        }
    }
};

} // namespace

bool apply_paths_stream(const dirwarp::map &map, char separator, Output &out)
{
    const plain_rule plain(map);
    if (!plain.ready()) {
        errno = ENOMEM;
        fatal("failed to allocate memory");
    }
    const stream::stream_map &names = plain.names();
    if (names.is_small())
        return names.with_small_finder([&](const auto &find) {
            return record_work(map, plain, separator, find, out).rewrite_all();
        });
    const auto find = [&names](const char *name, size_t len) {
        return names.find_big(name, len);
    };
    return record_work(map, plain, separator, find, out).rewrite_all();
}

} // namespace dirwarp::tool::apply
