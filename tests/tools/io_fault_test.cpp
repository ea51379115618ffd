// SPDX-License-Identifier: ISC
//
// Reads and writes that go wrong, end to end: the tools run with a preloaded
// library that makes chosen calls fail with EINTR, EAGAIN, EIO or EINVAL, or
// move only part of their bytes.  A fault the tool can outlast leaves the
// output complete; any other ends the run with status 1 and the one message,
// after a leading set of whole names.

#include "run.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string map_value = "/x=/a:/y=/a/b";

// Enough lines for several blocks of input and output (the output of a
// stream goes in blocks of 512 KiB).
const std::string many_lines = [] {
    std::string input;
    for (int i = 0; i < 40000; ++i)
        input += "/a/b/" + std::to_string(i) + "/some/file.c\n/a/" +
                 std::to_string(i) + "\n/q\n";
    return input;
}();

std::vector<std::string> names(int count)
{
    std::vector<std::string> all;
    for (int i = 0; i < count; ++i)
        all.push_back("/a/b/" + std::string(static_cast<size_t>(i % 7), 'n') +
                      std::to_string(i));
    return all;
}

struct Stream {
    const char *call; // that the tool makes on the stream
    int at_least;     // this many times in a run
};

struct Tool {
    const char *name;
    const char *program;
    Call how;
    std::vector<Stream> streams;
};

const std::vector<Tool> tools = {
    {"StringsStdin",
     DIRWARP_STRINGS,
     {.args = {"-"}, .input = map_value + "\n" + many_lines},
     {{"read", 3}, {"write", 3}}},
    {"StringsArguments",
     DIRWARP_STRINGS,
     {.args = names(40), .map = map_value},
     {{"write", 1}}},
    {"Paths",
     DIRWARP_PATHS,
     {.args = names(40), .map = map_value},
     {{"writev", 40}}},
    {"MapCheckStdin",
     DIRWARP_MAP,
     {.args = {"check", "-"},
      .input =
          [] {
              std::string line; // a clean map several blocks long
              for (int i = 0; i < 2000; ++i)
                  line += "/x" + std::to_string(i) + "=/a" + std::to_string(i) +
                          ":";
              return line + "\n/a0/b\n";
          }()},
     {{"read", 3}}},
};

struct Row {
    std::string name;
    const Tool *tool;
    std::string faults; // DIRWARP_FAIL_IO
    std::string error;  // the message; empty when the run must complete
};

std::string message_for(const std::string &call, const char *reason)
{
    return std::string(call == "read" ? "failed to read from stdin"
                                      : "failed to write to stdout") +
           ": " + reason + "\n";
}

// Each fault on each of the first three calls of a stream, and on every
// call (every second for a failing one), where the tool makes that call.
std::vector<Row> rows()
{
    std::vector<Row> all;
    for (const Tool &t : tools) {
        for (const Stream &s : t.streams) {
            const std::string call = s.call;
            for (int n = 1; n <= 4; ++n) {
                // The fourth stands for "every", whose first failing call
                // is the second.
                const bool every = n == 4;
                if ((every ? 2 : n) > s.at_least)
                    continue;
                const std::string which = every ? "every" : std::to_string(n);
                for (const std::string fault :
                     {"EINTR", "EAGAIN", "short", "EIO"}) {
                    all.push_back({std::string(t.name) + "_" + call + "_" +
                                       which + "_" + fault,
                                   &t, call + ":" + which + ":" + fault,
                                   fault == "EIO"
                                       ? message_for(call, "Input/output error")
                                       : ""});
                }
            }
            // A write that takes nothing, once or every time, is an error:
            // retrying it could go on for ever.
            if (call != "read")
                for (const std::string which : {"1", "every"})
                    all.push_back(
                        {std::string(t.name) + "_" + call + "_" + which +
                             "_zero",
                         &t, call + ":" + which + ":zero",
                         message_for(call, "No space left on device")});
            // A descriptor that would block, then poll itself fails.
            all.push_back({std::string(t.name) + "_" + call + "_poll_fails", &t,
                           call + ":1:EAGAIN,poll:1:EINVAL",
                           message_for(call, "Invalid argument")});
        }
    }
    return all;
}

class IoFaults : public testing::TestWithParam<Row> {};

TEST_P(IoFaults, OutputCompleteOrWholeNamesAndOneMessage)
{
    const Row &row = GetParam();
    const Outcome full = run(row.tool->program, row.tool->how);
    ASSERT_EQ(full.status, 0) << full;

    Call how = row.tool->how;
    how.env = {"LD_PRELOAD=" FAIL_IO_LIBRARY, "DIRWARP_FAIL_IO=" + row.faults,
               // The preloaded library cannot come before a sanitizer's
               // run-time; it replaces nothing the sanitizer needs.
               "ASAN_OPTIONS=verify_asan_link_order=0"};
    const Outcome got = run(row.tool->program, how);
    if (row.error.empty()) {
        EXPECT_EQ(got, full);
        return;
    }
    EXPECT_EQ(got.status, 1) << got;
    EXPECT_EQ(got.err, row.error);
    EXPECT_TRUE(got.out.empty() || got.out.back() == '\n');
    // After a read error the last line may be a name cut short by it (and
    // rewritten all the same); every line before it is whole.
    std::string whole = got.out;
    if (row.faults.starts_with("read") && !whole.empty())
        whole.erase(whole.rfind('\n', whole.size() - 2) + 1);
    EXPECT_EQ(full.out.compare(0, whole.size(), whole), 0)
        << "not a leading part of the output: " << whole.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Faults, IoFaults, testing::ValuesIn(rows()),
                         [](const auto &info) { return info.param.name; });

// Every byte read counts: a last line cut short by a read error is still
// rewritten and written, and the error comes after it.  A map line cut short
// is a read error, not a map.
struct CutShort {
    const char *what;
    std::string input;
    Outcome expected;
};

class ReadErrorAfterPartialLine : public testing::TestWithParam<CutShort> {};

TEST_P(ReadErrorAfterPartialLine, BytesReadAreKept)
{
    const CutShort &c = GetParam();
    const Outcome got = run(
        DIRWARP_STRINGS,
        {.args = {"-"},
         .input = c.input,
         .env = {"LD_PRELOAD=" FAIL_IO_LIBRARY, "DIRWARP_FAIL_IO=read:2:EIO",
                 "ASAN_OPTIONS=verify_asan_link_order=0"}});
    EXPECT_EQ(got, c.expected) << c.what;
}

const std::string eio = "failed to read from stdin: Input/output error\n";

INSTANTIATE_TEST_SUITE_P(
    Strings, ReadErrorAfterPartialLine,
    testing::Values(
        CutShort{"partial name", "/x=/a\n/a/b\n/a/c", {"/x/b\n/x/c\n", eio, 1}},
        CutShort{"whole names", "/x=/a\n/a/b\n", {"/x/b\n", eio, 1}},
        CutShort{"partial map line", "/x=/a", {"", eio, 1}}),
    [](const auto &info) {
        std::string name;
        for (const char *p = info.param.what; *p != '\0'; ++p)
            if (*p != ' ')
                name += *p;
        return name;
    });

} // namespace
