// SPDX-License-Identifier: ISC
//
// search.hpp - a whole input searched for occurrences in large blocks,
// with memory bounded by the block and the longest key, whatever its size.

#ifndef DIRWARP_MAP_SEARCH_HPP
#define DIRWARP_MAP_SEARCH_HPP

#include "occurrences.hpp"

#include <cstddef>
#include <string_view>
#include <vector>

// What a search hands on: every byte of the input once, in order, either
// among the plain bytes or as an occurrence; and before that, each piece
// of the input as it is read, for what is known of it as a whole.
class Sink {
  public:
    virtual void read(std::string_view bytes) = 0;
    virtual void plain(std::string_view bytes) = 0;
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

// Searches fd from where it stands to its end, with buffer as the block
// (reused from one call to the next).  Returns 0, or the errno of a failed
// read, which ends the search after every byte before it was handed on.
int search(int fd, const Occurrences &keys, Sink &sink,
           std::vector<char> &buffer);

#endif
