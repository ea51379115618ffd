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
#include <dirwarp/byte_mask.hpp>
#include <dirwarp/line_stream.hpp>
#include <dirwarp/relay.hpp>

#include "path.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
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
        rules_.reserve(n);
        joins_.reserve(n + 1);
        for (size_t i = n; i >= 1; --i)
            add(map.at(i));
        joins_.push_back({{}, 0});
        ready_ = names_.build(rules_) != 0;
    }

    [[nodiscard]] bool ready() const { return ready_; }
    [[nodiscard]] const stream::stream_map &names() const { return names_; }

    // Whether a plain name needs the library after all: a relative name
    // where a source prefix without components matches every name, which
    // the strings rule matches to absolute names alone.
    [[nodiscard]] bool needs_library(std::string_view name) const
    {
        return every_name_ && name[0] != '/';
    }

    // A plain name matched as m, in the pieces the paths rule puts out:
    //   "/a" => "/x", name "/a/b" => {"/x", "/", "b"}
    //   ""   => "/x", name "/a/b" => {"", "", "/a/b"}
    //   no match,    name "a/b"  => {"", "", "a/b"}
    [[nodiscard, gnu::always_inline]] paths::JoinPieces
    rewrite(const stream::stream_map::match &m, std::string_view name) const
    {
        const size_t at =
            m.row != names_.none() ? names_.position(m.row) : joins_.size() - 1;
        const join &j = joins_[at];
        const size_t from = m.len + (m.len < name.size() ? j.skip : 0);
        return {{m.row->replacement, m.row->len}, j.sep, name.substr(from)};
    }

  private:
    stream::stream_map names_;
    // Each source prefix in the joined form, and the rules with them,
    // rightmost first; reserved, so that the rules' views stay valid.
    std::vector<std::string> keys_;
    std::vector<stream::rule> rules_;
    // How the rule joins a row's replacement with the rest of a plain name:
    // the separator between them, and whether the "/" behind the key goes
    // (1), as it does behind a component.  By position among the rules,
    // and one more for no match.
    struct join {
        std::string_view sep;
        size_t skip;
    };
    std::vector<join> joins_;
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
        rules_.push_back({keys_.back(), j.head});
        joins_.push_back({j.sep, whole ? 0U : 1U});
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
// the output.  One does a whole stream, or one share of it for each thread
// of a relay (relay.hpp), which calls the members below the first.
template <typename Find> class record_work {
  public:
    record_work(const dirwarp::map &map, const plain_rule &plain,
                char separator, const Find &find, Output &out)
        : map_(map), plain_(plain), separator_(separator), find_(find),
          record_(map, separator), out_(&out)
    {
        in_.sep = separator;
    }

    // Rewrites all of standard input, sharing a long stream among threads
    // where there are processors for them.  Returns false for a read error,
    // with errno set, once everything read before it is written.
    bool rewrite_all()
    {
        bool relay_asked = false;
        for (;;) {
            switch (next_records()) {
            case stream::line_reader::NEED_INPUT:
                if (record_.take(in_.held(), *out_))
                    in_.drop_held();
                out_->flush();
                fill_in();
                if (const unsigned threads = threads_for(&relay_asked);
                    threads > 1)
                    return relay_the_rest(threads);
                break;
            case stream::line_reader::END:
                record_.end_input(*out_);
                return true;
            default: {
                const int err = errno;
                record_.end_input(*out_);
                errno = err;
                return false;
            }
            }
        }
    }

    static constexpr size_t long_line_at = long_record::long_record_bytes;

    void set_gate(int (*gate)(void *), void *arg) { out_->set_gate(gate, arg); }
    int hold(const char *bytes, size_t n)
    {
        return in_.hold(bytes, n, stream::relay_block);
    }
    // Blocks of the same size keep the threads' shares even.
    stream::failure fill() { return in_.fill(stream::relay_block); }
    [[nodiscard]] size_t held() const { return in_.held().size(); }
    [[nodiscard]] bool has_end() const { return in_.has_end(); }
    [[nodiscard]] bool input_ended() const { return in_.input_ended(); }
    [[nodiscard]] int read_error() const { return in_.read_errno; }
    // A last record without its separator is handed out whole at the end
    // of input, so nothing is then handed on.
    void end_last_line() {}
    std::string_view cut()
    {
        return in_.input_ended() ? std::string_view{} : in_.cut();
    }
    stream::failure rewrite()
    {
        (void)next_records();
        return stream::failure::none;
    }
    stream::failure flush()
    {
        out_->flush();
        return stream::failure::none;
    }

    // Follows a long record to its end, or to the end of input (and
    // *input_ended then set), as the loop of one thread would.
    stream::failure follow_long_line(bool *input_ended)
    {
        for (;;) {
            switch (next_records()) {
            case stream::line_reader::NEED_INPUT:
                if (!record_.active() && held() < long_line_at)
                    return stream::failure::none;
                if (record_.take(in_.held(), *out_))
                    in_.drop_held();
                out_->flush();
                if (const stream::failure f = in_.fill();
                    f != stream::failure::none)
                    return f;
                break;
            default:
                record_.end_input(*out_);
                *input_ended = true;
                return stream::failure::none;
            }
        }
    }

    std::string_view rest()
    {
        const std::string_view bytes = in_.held();
        in_.drop_held();
        return bytes;
    }

  private:
    const dirwarp::map &map_;
    const plain_rule &plain_;
    char separator_;
    const Find &find_;
    stream::line_reader in_;
    long_record record_;
    Output own_out_;
    Output *out_;

    record_work(const record_work &other)
        : map_(other.map_), plain_(other.plain_), separator_(other.separator_),
          find_(other.find_), record_(other.map_, other.separator_),
          out_(&own_out_)
    {
        in_.sep = separator_;
    }

    // Reads what standard input has ready; a read error is kept for
    // next_records() to tell.
    void fill_in()
    {
        if (in_.fill() != stream::failure::none) {
            errno = ENOMEM;
            fatal("failed to allocate memory");
        }
    }

    // Rewrites the whole records held; returns why it stopped.
    stream::line_reader::status next_records()
    {
        std::string_view name;
        for (;;) {
            const stream::line_reader::status s = in_.next_record(&name);
            if (s != stream::line_reader::LINE)
                return s;
            if (!record_.active() && is_plain(name.data(), name.size()) &&
                !plain_.needs_library(name)) {
                const paths::JoinPieces j =
                    plain_.rewrite(find_(name.data(), name.size()), name);
                record_.forget();
                out_->put(j.head, j.sep, j.tail, separator_);
                continue;
            }
            record_.end(name, *out_);
        }
    }

    // How many threads the rest of the stream should be shared among.
    unsigned threads_for(bool *asked) const
    {
        return stream::relay_threads(held(), record_.active(),
                                     !plain_.names().is_small(), asked);
    }

    bool relay_the_rest(unsigned threads)
    {
        int read_errno = 0;
        const stream::failure f = stream::relay<record_work>::run(
            *this,
            [this]() -> record_work * {
                try {
                    return new record_work(*this);
                } catch (const std::bad_alloc &) {
                    return nullptr;
                }
            },
            threads, &read_errno);
        if (f == stream::failure::write)
            output_failed();
        if (f != stream::failure::none)
            fatal("failed to allocate memory");
        errno = read_errno;
        return read_errno == 0;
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
