// SPDX-License-Identifier: ISC
//
// search.hpp - a whole input searched for occurrences in large blocks,
// with memory bounded by the block and the longest key, whatever its size.

#ifndef DIRWARP_TOOL_SEARCH_SEARCH_HPP
#define DIRWARP_TOOL_SEARCH_SEARCH_HPP

#include "search/occurrences.hpp"
#include "search/source.hpp"

#include <cstddef>
#include <string_view>
#include <vector>

namespace dirwarp::tool::search {

// What a search hands on: every byte of the input once, in order, either
// among the plain bytes or as an occurrence; and before that, each piece
// of the input as it is read, for what is known of it as a whole.
class Sink {
  public:
    virtual void read(std::string_view bytes) = 0;
    virtual void plain(std::string_view bytes) = 0;
    // Just before found: the file name the occurrence begins, as far as
    // the input shows it (see name_at).
    virtual void name(std::string_view /*text*/) {}
    virtual void found(std::string_view bytes, size_t element) = 0;
    // Whether the sink wants no more: the search then ends after the
    // block it handed on last, as a filter whose output failed must.
    [[nodiscard]] virtual bool stopped() const { return false; }

  protected:
    Sink() = default;
    Sink(const Sink &) = default;
    Sink &operator=(const Sink &) = default;
    ~Sink() = default;
};

// The longest name that name() is given.
constexpr size_t longest_name = 256;

// The file name that begins at text's start with a key of key bytes: the
// key and after it up to the first byte that is neither a name byte nor
// "/" (nor "\" after a key of a Windows path: one holding "\" or
// beginning with a drive, "D:"), at most longest_name bytes in all.
std::string_view name_at(std::string_view text, size_t key);

// Searches source to its end, with buffer as the block (reused from one
// call to the next).  Returns false after a failed read, which ends the
// search after every byte before it was handed on.
bool search(Source &source, const Occurrences &keys, Sink &sink,
            std::vector<char> &buffer);

// Searches fd from where it stands to its end.  Returns 0, or the errno of
// a failed read.
int search(int fd, const Occurrences &keys, Sink &sink,
           std::vector<char> &buffer);

} // namespace dirwarp::tool::search

#endif
