// SPDX-License-Identifier: ISC
//
// capture.hpp - standard output of this process taken into a file for a
// while, for the units that write to descriptor 1 themselves.

#ifndef DIRWARP_TESTS_CAPTURE_HPP
#define DIRWARP_TESTS_CAPTURE_HPP

#include <string>

// From construction to taken(), descriptor 1 is a temporary file (or the
// file named, such as /dev/full); nothing must be asserted in between,
// since the test framework's own report would land there too.
class StdoutCapture {
  public:
    explicit StdoutCapture(const char *file = nullptr);
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture &) = delete;
    StdoutCapture &operator=(const StdoutCapture &) = delete;

    // Gives descriptor 1 back and returns what was written to it.
    std::string taken();

  private:
    int saved_ = -1;
    int file_ = -1;
};

#endif
