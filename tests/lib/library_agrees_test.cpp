// SPDX-License-Identifier: ISC
//
// The library agrees with the programs: random maps and names rewritten by
// libdirwarp's two rules and by dirwarp-strings and dirwarp-paths.

#include "map_tool.hpp"
#include "random.hpp"
#include "run.hpp"

#include <dirwarp/map.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Pieces that make the two rules differ: separators, "." and "..", bytes
// the format escapes, and near misses.
const std::vector<std::string> pieces = {"/", "//",   "a", "ab", "b",
                                         ".", "..",   "-", ":",  "=",
                                         "%", "\xff", " ", "a."};

// Joins zero to max_pieces pieces drawn with repeats, so the result may be empty, and neighbours
// can merge into new runs: "/" then "//" gives "///".
std::string random_text(Random &rng, size_t max_pieces)
{
    std::string text;
    const uint64_t n = rng.below(max_pieces + 1);
    for (uint64_t i = 0; i < n; ++i)
        text += pieces[rng.below(pieces.size())];
    return text;
}

TEST(LibraryAgreesRandomly, WithBothPrograms)
{
    // The fixed seed lets a failing round be run again with the same maps and names.
    Random rng(20261222);
    for (int round = 0; round < 150; ++round) {
        std::string value;
        const uint64_t elements = rng.below(7);
        // The pieces include ":", "=" and "%", so each side is encoded; the only bare separators
        // are those added here, and decode must accept the value, even the empty one of zero
        // elements.
        for (uint64_t e = 0; e < elements; ++e)
            value += (e > 0 ? ":" : "") +
                     dirwarp::encode_side(random_text(rng, 3)) + "=" +
                     dirwarp::encode_side(random_text(rng, 4));
        const auto map = dirwarp::map::decode(value);
        ASSERT_TRUE(map) << value;

        std::vector<std::string> names;
        // The map is the first line and the names follow one a line, which works because no piece
        // holds a newline.
        std::string input = value + "\n";
        for (int i = 0; i < 40; ++i) {
            names.push_back(random_text(rng, 6));
            input += names.back() + "\n";
        }
        // Names go through standard input here because a first argument beginning with "-", itself
        // a piece, would select the stdin mode.
        const Outcome strings =
            run(DIRWARP_STRINGS, {.args = {"-"}, .input = input});
        const Outcome paths = run(DIRWARP_PATHS, {.args = names, .map = value});
        ASSERT_EQ(strings.status, 0) << value;
        ASSERT_EQ(paths.status, 0) << value;
        const auto strings_lines = lines(strings.out);
        const auto paths_lines = lines(paths.out);
        // Checked before the loop, which indexes both vectors by the position in names; an empty
        // name still counts as a line.
        ASSERT_EQ(strings_lines.size(), names.size()) << value;
        ASSERT_EQ(paths_lines.size(), names.size()) << value;
        for (size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(map->strings(names[i]).str(), strings_lines[i])
                << "map '" << value << "' name '" << names[i] << "'";
            EXPECT_EQ(map->paths(names[i]).str(), paths_lines[i])
                << "map '" << value << "' name '" << names[i] << "'";
        }
    }
}

} // namespace
