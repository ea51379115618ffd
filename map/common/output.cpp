// SPDX-License-Identifier: ISC
//
// output.cpp - the block buffer of standard output.

#include "common/output.hpp"

#include "common/messages.hpp"

#include <cerrno>

namespace dirwarp::tool {

void Output::flush()
{
    if (buffer_.flush() == 0)
        fail(stream::failure::write);
}

void Output::fail(stream::failure f)
{
    if (f == stream::failure::write)
        output_failed();
    errno = ENOMEM;
    fatal("failed to allocate memory");
}

} // namespace dirwarp::tool
