// SPDX-License-Identifier: ISC
//
// output.cpp - the block buffer of standard output.

#include "common/output.hpp"

#include "common/messages.hpp"

#include <unistd.h>

namespace dirwarp::tool {

void Output::put(std::string_view text)
{
    buffer_ += text;
    if (buffer_.size() >= flush_at_)
        flush();
}

void Output::flush()
{
    if (buffer_.empty())
        return;
    if ((gate_ != nullptr && gate_(gate_arg_) == 0) ||
        !write_all(STDOUT_FILENO, buffer_.data(), buffer_.size()))
        fatal("failed to write to stdout");
    buffer_.clear();
}

} // namespace dirwarp::tool
