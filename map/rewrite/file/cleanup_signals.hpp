// SPDX-License-Identifier: ISC
//
// cleanup_signals.hpp - the temporary file of a rewrite removed when the
// run is ended by a signal.

#ifndef DIRWARP_TOOL_REWRITE_FILE_CLEANUP_SIGNALS_HPP
#define DIRWARP_TOOL_REWRITE_FILE_CLEANUP_SIGNALS_HPP

#include <csignal>

namespace dirwarp::tool::rewrite {

// Makes SIGINT, SIGTERM and SIGHUP first remove the temporary file named
// by the last call of temp_named, then end the run with the signal's
// status.
void clean_up_on_signals();

// While a temporary file is named base in the directory open at dir;
// base is at most 63 bytes.
void temp_named(int dir, const char *base);
// Once it is renamed or removed.
void temp_gone();

// Holds those signals back while it lives, so that a file is never created
// or renamed without temp_named or temp_gone saying so.
class SignalsHeld {
  public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld &) = delete;
    SignalsHeld &operator=(const SignalsHeld &) = delete;

  private:
    sigset_t old_;
};

} // namespace dirwarp::tool::rewrite

#endif
