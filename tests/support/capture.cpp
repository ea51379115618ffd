// SPDX-License-Identifier: ISC
//
// capture.cpp - standard output taken into a file and given back.

#include "capture.hpp"

#include "run.hpp"

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

// Descriptor 1 is duplicated, then pointed at a file, and the first taken() puts it back, called
// by the test or by the destructor.
StdoutCapture::StdoutCapture(const char *file)
{
    fflush(stdout);
    file_ = file != nullptr ? open(file, O_WRONLY | O_CLOEXEC)
                            : memfd_create("stdout", MFD_CLOEXEC);
    saved_ = dup(STDOUT_FILENO);
    if (file_ < 0 || saved_ < 0 || dup2(file_, STDOUT_FILENO) < 0)
        abort();
}

StdoutCapture::~StdoutCapture()
{
    taken();
}

std::string StdoutCapture::taken()
{
    // saved_ is -1 after the first call, so a second one returns an empty string.
    if (saved_ < 0)
        return {};
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
    const int file = file_;
    file_ = -1;
    return contents_of(file);
}
