// SPDX-License-Identifier: ISC
//
// replace_sink.cpp - counting and replacing occurrences as a search finds
// them.

#include "rewrite/replace_sink.hpp"

#include "common/output.hpp"

#include <cerrno>
#include <cstring>

namespace dirwarp::tool::rewrite {

namespace {

// Gathers output in memory and writes it once at least 1 MiB is held; after the first failed
// write, further output is dropped.
constexpr size_t out_block = size_t{1} << 20;

} // namespace

std::vector<std::string_view> replacements(const dirwarp::map &map)
{
    // Elements count from 1, so slot 0 stays empty and an element number is the index.
    std::vector<std::string_view> r(map.size() + 1);
    for (size_t i = 1; i <= map.size(); ++i)
        r[i] = map.at(i).replacement;
    return r;
}

void Count::read(std::string_view bytes)
{
    nul = nul || memchr(bytes.data(), '\0', bytes.size()) != nullptr;
}

int Replace::flush()
{
    if (error_ == 0 && !write_all(fd_, held_.data(), held_.size()))
        error_ = errno;
    held_.clear();
    return error_;
}

void Replace::put(std::string_view bytes)
{
    if (error_ != 0)
        return;
    held_ += bytes;
    // Anything short of a block stays held until flush is called, so the end of the input needs a
    // last flush.
    if (held_.size() >= out_block)
        (void)flush();
}

} // namespace dirwarp::tool::rewrite
