// SPDX-License-Identifier: ISC
//
// cleanup_signals.cpp - the handler that removes a temporary file before
// the signal ends the run.

#include "rewrite/file/cleanup_signals.hpp"

#include <csignal>
#include <cstring>
#include <initializer_list>

#include <fcntl.h>
#include <unistd.h>

namespace dirwarp::tool::rewrite {

namespace {

// Written by the run only while named is 0, read by the handler only while
// it is 1.
int temp_dir = -1;
char temp_base[64];
volatile sig_atomic_t named = 0;

void on_signal(int sig)
{
    if (named != 0)
        (void)unlinkat(temp_dir, temp_base, 0);
    // The handler was reset on entry and the signal is blocked until it
    // returns: raised again, it then ends the run as it would have.
    (void)raise(sig);
}

sigset_t cleanup_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&set, sig);
    return set;
}

} // namespace

void clean_up_on_signals()
{
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sa.sa_flags = SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        // A signal ignored when the run began (nohup) stays ignored.
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            (void)sigaction(sig, &sa, nullptr);
    }
}

void temp_named(int dir, const char *base)
{
    named = 0;
    temp_dir = dir;
    strncpy(temp_base, base, sizeof temp_base - 1);
    temp_base[sizeof temp_base - 1] = '\0';
    named = 1;
}

void temp_gone()
{
    named = 0;
}

SignalsHeld::SignalsHeld()
{
    const sigset_t set = cleanup_set();
    sigprocmask(SIG_BLOCK, &set, &old_);
}

SignalsHeld::~SignalsHeld()
{
    sigprocmask(SIG_SETMASK, &old_, nullptr);
}

} // namespace dirwarp::tool::rewrite
