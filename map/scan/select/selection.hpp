// SPDX-License-Identifier: ISC
//
// selection.hpp - which files and members scan reads: --exclude,
// --include, --exclude-dir and --shard.

#ifndef DIRWARP_TOOL_SELECT_SELECTION_HPP
#define DIRWARP_TOOL_SELECT_SELECTION_HPP

#include "scan/examine/examine.hpp"
#include "scan/select/shard.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace dirwarp::tool::select {

// What is read, by the path of a file below its operand (or its name as
// given, for a file named), and by the path of a member in its container:
//   - a file or member that an --exclude glob matches is passed over,
//     with all it holds, as is a directory of the walk, or a member in a
//     directory, that an --exclude-dir glob matches;
//   - with --include globs, a file or member is read when it, or a file
//     or member it lies in, matches one; archives and compressed streams
//     that match none are still opened, to look for members that do;
//   - with --shard, a file is read when its path falls in the shard.
class Selection final : public examine::MemberFilter {
  public:
    std::vector<std::string> excluded;
    std::vector<std::string> included;
    std::vector<std::string> excluded_dirs;
    Shard shard;

    // Whether any of the options was given.
    [[nodiscard]] bool any() const;

    // Whether the walk goes into the directory at path below the operand.
    [[nodiscard]] bool enters(std::string_view path) const;

    // Whether the file at path is read at all; and if so, whether it is
    // chosen (else only opened, to look for chosen members).
    [[nodiscard]] bool takes(std::string_view path) const;
    [[nodiscard]] bool chosen_file(std::string_view path) const;

    [[nodiscard]] bool passed_over(std::string_view name) const override;
    [[nodiscard]] bool chosen(std::string_view name) const override;
};

// The path of name, found under operand by the walk, below it:
//   "d", "d/a/b" => "a/b"      "d/", "d/a" => "a"
std::string_view below(std::string_view operand, std::string_view name);

} // namespace dirwarp::tool::select

#endif
