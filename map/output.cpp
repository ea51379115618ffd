// SPDX-License-Identifier: ISC
//
// output.cpp - the block buffer of standard output.

#include "output.hpp"

#include "fatal.hpp"

#include <unistd.h>

void Output::put(std::string_view text)
{
    buffer_ += text;
    if (buffer_.size() >= Output::block_size)
        flush();
}

void Output::flush()
{
    if (!write_all(STDOUT_FILENO, buffer_.data(), buffer_.size()))
        fatal("failed to write to stdout");
    buffer_.clear();
}
