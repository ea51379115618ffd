// SPDX-License-Identifier: ISC
//
// command_line_test.cpp - a verb's arguments split into options and
// operands in each order, every form of a value, and the usage errors.

#include "common/command_line.hpp"

#include "cases.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using dirwarp::tool::CommandLine;
using dirwarp::tool::OptionForm;
using dirwarp::tool::Order;
using dirwarp::tool::parse_command_line;

// An entry with a second string takes a value, and that string is what the error for a missing
// value names, as in "--format needs a FORMAT"; an entry without one is a flag.
constexpr OptionForm forms[] = {
    {"-r"}, {"--dry-run"}, {"-e", "PREFIX"}, {"--format", "FORMAT"}};

// The options as "name=value" and the operands, or the usage error said.
struct Split {
    std::vector<std::string> options;
    std::vector<std::string> operands;
    std::string error;
    // Compares all three members, so a row that expects a split also fails when anything was
    // written to stderr.
    friend bool operator==(const Split &, const Split &) = default;
};

// Lets a failed EXPECT_EQ print both splits in readable form; it stands in the namespace of Split
// so that argument-dependent lookup finds it.
std::ostream &operator<<(std::ostream &os, const Split &s)
{
    for (const std::string &o : s.options)
        os << "option " << o << "; ";
    for (const std::string &o : s.operands)
        os << "operand " << o << "; ";
    return os << s.error;
}

// Runs the parser on args and flattens its result to strings. args is taken by value because argv
// needs writable char pointers, while the table's rows are const.
Split split(std::vector<std::string> args, Order order)
{
    std::vector<char *> argv;
    // By reference, since the pointers must lead into the strings of args itself, which stay
    // unchanged until the parse result has been copied out.
    for (std::string &a : args)
        argv.push_back(a.data());
    // Only one capture of stderr can be open at a time, so it is closed below whether or not the
    // parse succeeded.
    testing::internal::CaptureStderr();
    const std::optional<CommandLine> line = parse_command_line(
        "scan", static_cast<int>(argv.size()), argv.data(), forms, order);
    Split s;
    s.error = testing::internal::GetCapturedStderr();
    // A refused line leaves both lists empty, even when operands came before the bad argument:
    // "a", "-x" gives no operand "a".
    if (line) {
        // A flag has an empty value and comes out as "-r=", just as "--format=" does for an empty
        // value given; "-e/b" and "-e", "/b" both become "-e=/b".
        for (const auto &o : line->options)
            s.options.push_back(std::string(o.name) + "=" +
                                std::string(o.value));
        s.operands.assign(line->operands.begin(), line->operands.end());
    }
    return s;
}

// The whole of stderr for a usage error, compared byte for byte, so a further line or a changed
// hint fails the row.
std::string refused(const std::string &what)
{
    return "dirwarp-map: " + what +
           "\nTry 'dirwarp-map --help' for more information.\n";
}

struct SplitCase {
    // Also the source of the test's name through case_name(), which drops punctuation: two rows
    // that differ in that alone would clash, as test names must be unique.
    const char *what;
    // Decides where options stop: mixed takes them after operands too, first stops at an operand,
    // and leading stops at any argument that is no known option. "--" is dropped under the first
    // two but kept as an operand under leading.
    Order order;
    std::vector<std::string> args;
    Split expected;
};

class Splits : public testing::TestWithParam<SplitCase> {};

TEST_P(Splits, IntoOptionsAndOperands)
{
    EXPECT_EQ(split(GetParam().args, GetParam().order), GetParam().expected)
        << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Splits,
    testing::Values(
        SplitCase{"options after and between the operands",
                  Order::mixed,
                  {"a", "-r", "b", "--dry-run"},
                  {{"-r=", "--dry-run="}, {"a", "b"}, ""}},
        SplitCase{
            "every form of a value",
            Order::mixed,
            {"-e", "/a", "-e/b", "--format=json", "--format", "sarif",
             "--format="},
            {{"-e=/a", "-e=/b", "--format=json", "--format=sarif", "--format="},
             {},
             ""}},
        SplitCase{"a value that begins with a dash",
                  Order::mixed,
                  {"-e", "-r", "--format", "--dry-run"},
                  {{"-e=-r", "--format=--dry-run"}, {}, ""}},
        SplitCase{"a lone dash is an operand, -- ends the options",
                  Order::mixed,
                  {"-", "--", "-r", "--", "-x"},
                  {{}, {"-", "-r", "--", "-x"}, ""}},
        SplitCase{"the first operand ends them",
                  Order::first,
                  {"-r", "-", "-r", "--dry-run"},
                  {{"-r="}, {"-", "-r", "--dry-run"}, ""}},
        SplitCase{"-- ends them before an operand",
                  Order::first,
                  {"--", "-r"},
                  {{}, {"-r"}, ""}},
        SplitCase{"any argument not an option ends them",
                  Order::leading,
                  {"-r", "-x", "-r", "--"},
                  {{"-r="}, {"-x", "-r", "--"}, ""}},
        SplitCase{"-- is an operand where any bytes are",
                  Order::leading,
                  {"--", "-r"},
                  {{}, {"--", "-r"}, ""}},
        SplitCase{"unknown option",
                  Order::mixed,
                  {"a", "-x"},
                  {{}, {}, refused("unknown option '-x' for scan")}},
        SplitCase{"unknown option before the first operand",
                  Order::first,
                  {"--dry", "a"},
                  {{}, {}, refused("unknown option '--dry' for scan")}},
        SplitCase{"flags are not bundled",
                  Order::mixed,
                  {"-rr"},
                  {{}, {}, refused("unknown option '-rr' for scan")}},
        SplitCase{"a flag takes no value",
                  Order::mixed,
                  {"--dry-run=1"},
                  {{}, {}, refused("unknown option '--dry-run=1' for scan")}},
        SplitCase{"a control echoed escaped",
                  Order::mixed,
                  {"-\x1b[2J"},
                  {{}, {}, refused("unknown option \"-\\033[2J\" for scan")}},
        SplitCase{"a value missing at the end",
                  Order::mixed,
                  {"a", "--format"},
                  {{}, {}, refused("--format needs a FORMAT")}},
        SplitCase{"a short value missing at the end",
                  Order::first,
                  {"-e"},
                  {{}, {}, refused("-e needs a PREFIX")}}),
    case_name<testing::TestParamInfo<SplitCase>>);

} // namespace
