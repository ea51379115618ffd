// SPDX-License-Identifier: ISC
//
// map_messages_test.cpp - the one form of dirwarp-map's lines on standard
// error, from each of the parts a message may have.

#include "common/messages.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

using dirwarp::tool::formatted;
using dirwarp::tool::Message;
using dirwarp::tool::Severity;

// The expected line includes its newline, which formatted() adds; the description is printed only
// when a row fails.
struct Row {
    const char *what;
    Message message;
    std::string line;
};

// The parts keep one order: program name, subject, severity word, text, then the reason from
// errno.
TEST(MapMessages, EachPartInItsPlace)
{
    // Members left out of a row keep their defaults, and an absent part must leave no stray
    // separator behind.
    const Row rows[] = {
        {"text alone",
         {.text = "invalid map line: x"},
         "invalid map line: x\n"},
        {"named warning",
         {.severity = Severity::warning, .named = true, .text = "element 2"},
         "dirwarp-map: warning: element 2\n"},
        {"named, about a verb",
         {.named = true, .about = "export", .text = "element 2: not UTF-8"},
         "dirwarp-map: export: element 2: not UTF-8\n"},
        {"every part",
         {.severity = Severity::warning,
          .named = true,
          .about = "from-flags",
          .text = "t",
          .err = EIO},
         "dirwarp-map: from-flags: warning: t: Input/output error\n"},
        {"a note carries no word",
         {.severity = Severity::note, .about = "f", .text = "replaced"},
         "f: replaced\n"},
        {"a reason after the text",
         {.text = "failed to write to stdout", .err = EPIPE},
         "failed to write to stdout: Broken pipe\n"},
        {"a reason alone after what it is about",
         {.about = "nope", .err = ENOENT},
         "nope: No such file or directory\n"},
        {"a warning about a file",
         {.severity = Severity::warning,
          .about = "d/f",
          .text = "replaced without x"},
         "d/f: warning: replaced without x\n"},
    };
    // A mismatch does not stop the loop, so one run reports each row that is wrong.
    for (const Row &r : rows)
        EXPECT_EQ(formatted(r.message), r.line) << r.what;
}

// No shared buffer, and a number strerror has no words for still says
// which it was.
TEST(MapMessages, ErrnoText)
{
    // The wording is the C library's own for its default locale.
    EXPECT_EQ(dirwarp::tool::errno_text(ENOSPC), "No space left on device");
    EXPECT_EQ(dirwarp::tool::errno_text(4242), "Unknown error 4242");
    // A negative number still counts as a reason, and with no text it follows the subject
    // directly.
    EXPECT_EQ(formatted({.about = "f", .err = -1}), "f: Unknown error -1\n");
}

} // namespace
