// SPDX-License-Identifier: ISC
//
// paths_stream.cpp - apply's paths rule over standard input, a record at a
// time.  A record too long to hold is not held: once the components that
// can decide its match are in, its head goes out and the rest is copied
// through as it arrives, less the "/" and "." pieces at its end, which the
// rule drops and which are held back until something else follows them.

#include "paths_stream.hpp"

#include "input.hpp"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Pieces are the bytes between "/"s; empty ones and "." stand for nothing.
bool is_filler(std::string_view piece)
{
    return piece.empty() || piece == ".";
}

// What decides the match of a long name: the trie of the source prefixes
// is at most as deep as the most pieces a source prefix has that stand for
// something, and cannot follow a piece longer than its longest one.
struct reach {
    size_t pieces = 0;
    size_t piece_len = 2; // ".." is a component of its own

    explicit reach(const dirwarp::map &map)
    {
        for (size_t i = 1; i <= map.size(); ++i) {
            std::string_view src = map.at(i).source;
            size_t n = 0;
            while (!src.empty()) {
                const size_t slash = src.find('/');
                const std::string_view piece = src.substr(0, slash);
                n += is_filler(piece) ? 0 : 1;
                piece_len = piece.size() > piece_len ? piece.size() : piece_len;
                src.remove_prefix(slash == std::string_view::npos ? src.size()
                                                                  : slash + 1);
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

    // The end of a record: of a long one, its last bytes; of another, all
    // of it.
    void end(std::string_view rest, Output &out)
    {
        decision_ = decision{};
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

  private:
    // Records held this long without their end go out as they come.
    static constexpr size_t long_record_bytes = size_t{1} << 16;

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

} // namespace

bool apply_paths_stream(const dirwarp::map &map, char separator, Output &out)
{
    Records in(separator);
    long_record record(map, separator);
    std::string_view name;
    for (;;) {
        switch (in.next(&name)) {
        case Records::RECORD:
            record.end(name, out);
            break;
        case Records::NEED_INPUT:
            if (record.take(in.held(), out))
                in.drop_held();
            out.flush();
            in.fill();
            break;
        case Records::END:
            record.end_input(out);
            return true;
        case Records::READ_ERROR: {
            const int err = errno;
            record.end_input(out);
            errno = err;
            return false;
        }
        }
    }
}
