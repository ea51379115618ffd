// SPDX-License-Identifier: ISC
//
// command_line.hpp - a verb's arguments split into its options and its
// operands, one parser for every verb of dirwarp-map.
//
// An option is "-x", "-x VALUE", "-xVALUE", "--name", "--name=VALUE" or
// "--name VALUE"; short options are not bundled ("-rl" is refused).  A lone
// "-" is an operand (standard input, where the verb reads files), and "--"
// ends the options in the orders that take it.

#ifndef DIRWARP_TOOL_COMMAND_LINE_HPP
#define DIRWARP_TOOL_COMMAND_LINE_HPP

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dirwarp::tool {

// One option a verb takes.
struct OptionForm {
    // "-r", "--dry-run", "-e", "--format".
    std::string_view name;
    // What its value is called, as in "-e needs a PREFIX"; empty when the
    // option takes none.
    std::string_view value = {};
};

// Where the options may stand.
enum class Order {
    // Before, between and after the operands, as GNU tools take them; "--"
    // ends them.
    mixed,
    // Before the first operand only, for operands that may begin with "-"
    // (names); "--" ends them, and an unknown "-x" before it is refused.
    first,
    // Before the first argument that is not one of the verb's options, for
    // operands that are any bytes: "--" and "-x" are operands there.
    leading,
};

// An option as it was given: its name as its form writes it, and its value.
struct GivenOption {
    std::string_view name;
    std::string_view value;
};

struct CommandLine {
    std::vector<GivenOption> options; // in the order given
    std::vector<char *> operands;     // in the order given

    // Whether the option name was given: {"-r", "f"}, "-r" => true.
    [[nodiscard]] bool has(std::string_view name) const;
};

// The argc arguments of argv split by the options of verb, or nothing after the
// usage error (said on standard error):
//   scan {"f", "-r", "--format", "json", "-e/b"}, mixed
//       => options -r, --format "json", -e "/b"; operands "f"
//   rewrite {"--", "-r"}, mixed         => operands "-r"
//   apply {"/a", "-0"}, first           => operands "/a", "-0"
//   add {"-x", "--empty"}, leading      => operands "-x", "--empty"
//   scan {"-x"}                         => "unknown option '-x' for scan"
//   scan {"f", "-e"}                    => "-e needs a PREFIX"
std::optional<CommandLine> parse_command_line(std::string_view verb, int argc,
                                              char **argv,
                                              std::span<const OptionForm> forms,
                                              Order order = Order::mixed);

} // namespace dirwarp::tool

#endif
