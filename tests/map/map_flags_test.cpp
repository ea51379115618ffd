// SPDX-License-Identifier: ISC
//
// dirwarp-map flags, from-flags and export as text: the options of each
// compiler, the formats, the warnings and --strict; compiler arguments
// read back, both of rustc's spellings, and the arguments refused; the
// map as JSON.  compilers_test.py compiles with the options for real.
// The sources lie under a directory that does not exist, so that no
// entry beside them adds options.

#include "map_tool.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace {

// A run of dirwarp-map with the map and the arguments.
Call with(std::optional<std::string> map, std::vector<std::string> args,
          std::string input = "")
{
    // Both strings and the vector are taken by value and moved on, so a table entry can pass
    // literals and temporaries. A map of std::nullopt means that the variable is not set, while ""
    // means that it is set and empty; the tool answers the two differently, so neither may stand
    // in for the other. Call's remaining members keep their defaults. The designated initializers
    // must follow the order in which Call declares its members, or this does not compile.
    return Call{.args = std::move(args),
                .map = std::move(map),
                .input = std::move(input)};
}

// Expected on standard error along with status 0, since an unset map is read as one without
// elements and the verb still prints its empty result. The cases of flags and export share this
// text. The from-flags cases run without a map too but expect no such line, because that verb
// makes a map and does not read one.
const std::string unset_warning =
    "dirwarp-map: warning: BUILD_PATH_PREFIX_MAP is not set (a shell "
    "variable that is not exported reads as unset too)\n";

// A case holds its name, the run, and the expected standard output, standard error and status. In
// a map the rightmost matching element wins. For gcc the options come shortest source first, and
// an element that a later one covers is dropped: with /L=/nx/src/lib before /R=/nx/src, only /R is
// left. For rustc both stay, in map order. Remarks on names that will differ leave status 0, but
// --strict turns them into status 1 with no output. The nul case gives its length, 28, because a
// plain literal would end before the final NUL.
INSTANTIATE_TEST_SUITE_P(
    Flags, MapTool,
    testing::Values(
        Case{"gcc nested, in order of length",
             with("/L=/nx/src/lib:/R=/nx/src:/G=/nx/src/gen", {"flags", "gcc"}),
             {"-ffile-prefix-map=/nx/src=/R "
              "-ffile-prefix-map=/nx/src/gen=/G\n",
              "", 0}},
        Case{"gcc deeper later",
             with("/R=/nx/src:/L=/nx/src/lib", {"flags", "gcc"}),
             {"-ffile-prefix-map=/nx/src=/R "
              "-ffile-prefix-map=/nx/src/lib=/L\n",
              "", 0}},
        // /nx/t/ab is a source of its own, so it gets its own option
        // whatever the order: a byte prefix /nx/t/a would take it.
        Case{"clang siblings sharing bytes",
             with("/AB=/nx/t/ab:/A=/nx/t/a", {"flags", "clang"}),
             {"-ffile-prefix-map=/nx/t/a=/A -ffile-prefix-map=/nx/t/ab=/AB\n",
              "", 0}},
        Case{"trailing slashes and the root",
             with("/R/=/nx/src/:/ROOT=", {"flags", "gcc"}),
             {"-ffile-prefix-map=/=/ROOT/\n", "", 0}},
        Case{"blank and quote quoted for the shell",
             with("/it's=/nx/a b", {"flags", "gcc"}),
             {"'-ffile-prefix-map=/nx/a b=/it'\\''s'\n", "", 0}},
        Case{"kind",
             with("/R=/nx/src", {"flags", "--kind=debug", "clang"}),
             {"-fdebug-prefix-map=/nx/src=/R\n", "", 0}},
        Case{"gcc has no coverage kind",
             with("/R=/nx/src", {"flags", "gcc", "--kind=coverage"}),
             {"", usage_error("flags: gcc has no -fcoverage-prefix-map"), 2}},
        Case{"rustc has one kind",
             with("/R=/nx/src", {"flags", "rustc", "--kind=debug"}),
             {"",
              usage_error("flags: rustc has one option for every kind of name"),
              2}},
        Case{"gcc replacement with =",
             with("/R=/nx/src:/L%+1=/nx/src/lib", {"flags", "gcc"}),
             {"-ffile-prefix-map=/nx/src=/R\n",
              "dirwarp-map: flags gcc: element 2 \"/L%+1=/nx/src/lib\": gcc "
              "ends OLD at the last \"=\", so NEW cannot hold one: names "
              "beginning with \"/nx/src/lib\" will differ\n",
              0}},
        Case{"strict",
             with("/R=/nx/src:/L%+1=/nx/src/lib", {"flags", "--strict", "gcc"}),
             {"",
              "dirwarp-map: flags gcc: element 2 \"/L%+1=/nx/src/lib\": gcc "
              "ends OLD at the last \"=\", so NEW cannot hold one: names "
              "beginning with \"/nx/src/lib\" will differ\n",
              1}},
        Case{"clang source with =",
             with("/R=/nx/a%+b", {"flags", "clang"}),
             {"\n",
              "dirwarp-map: flags clang: element 1 \"/R=/nx/a%+b\": clang "
              "ends OLD at the first \"=\", so OLD cannot hold one: names "
              "beginning with \"/nx/a=b\" will differ\n",
              0}},
        Case{"clang empty replacement",
             with("=/nx/src", {"flags", "clang"}),
             {"-ffile-prefix-map=/nx/src=\n",
              "dirwarp-map: flags clang: element 1 \"=/nx/src\": clang leaves "
              "out a DW_AT_comp_dir that would be empty: compiled in "
              "\"/nx/src\", it names no directory\n",
              0}},
        Case{"rustc in map order",
             with("/R=/nx/src/lib:/S=/nx/src", {"flags", "rustc"}),
             {"--remap-path-prefix=/nx/src/lib=/R "
              "--remap-path-prefix=/nx/src=/S\n",
              "", 0}},
        Case{"rustc replacement ending in a slash",
             with("/R/=/nx/src:/T=", {"flags", "rustc"}),
             {"--remap-path-prefix=/nx/src=/R// --remap-path-prefix=/=/T/\n",
              "dirwarp-map: flags rustc: element 1 \"/R/=/nx/src\": rustc "
              "writes the directory \"/nx/src\" itself (when it is the "
              "working directory) as \"/R//\", not \"/R/\"\n",
              0}},
        Case{"cargo",
             with("/R=/nx/a:/S=/nx/b c", {"flags", "cargo", "--format=lines"}),
             {"--remap-path-prefix=/nx/a=/R\x1f--remap-path-prefix=/nx/b "
              "c=/S\n",
              "", 0}},
        // What CARGO_ENCODED_RUSTFLAGS=$(dirwarp-map flags cargo) takes:
        // the value as it is, blanks and quotes too.
        Case{"cargo raw by default",
             with("/it's=/nx/a:/S=/nx/b c", {"flags", "cargo"}),
             {"--remap-path-prefix=/nx/a=/it's\x1f--remap-path-prefix=/nx/b "
              "c=/S\n",
              "", 0}},
        Case{"cargo quoted for the shell when asked",
             with("/R=/nx/a:/S=/nx/b c", {"flags", "cargo", "--format=sh"}),
             {"'--remap-path-prefix=/nx/a=/R\x1f--remap-path-prefix=/nx/b "
              "c=/S'\n",
              "", 0}},
        Case{"cargo raw cannot end in a newline",
             with("/R\n=/nx/a", {"flags", "cargo", "--format=raw"}),
             {"",
              "dirwarp-map: flags: the value ends in a newline, which $(...) "
              "drops: use --format=nul\n",
              2}},
        Case{"cargo raw holds a newline inside",
             with("/R=/nx/a\nb", {"flags", "cargo"}),
             {"--remap-path-prefix=/nx/a\nb=/R\n", "", 0}},
        Case{"raw is cargo's alone",
             with("/R=/nx/a", {"flags", "rustc", "--format=raw"}),
             {"",
              usage_error("flags: --format=raw is for cargo, whose value is "
                          "one word"),
              2}},
        Case{"lines",
             with("/R=/nx/a:/S=/nx/b c", {"flags", "rustc", "--format=lines"}),
             {"--remap-path-prefix=/nx/a=/R\n--remap-path-prefix=/nx/b c=/S\n",
              "", 0}},
        Case{"lines cannot carry a newline",
             with("/R\n=/nx/a", {"flags", "gcc", "--format=lines"}),
             {"",
              "dirwarp-map: flags: an argument holds a newline, which "
              "--format=lines cannot carry: use --format=nul or "
              "--format=json\n",
              2}},
        Case{"nul",
             with("/R\n=/nx/a", {"flags", "gcc", "--format=nul"}),
             {std::string("-ffile-prefix-map=/nx/a=/R\n\0", 28), "", 0}},
        Case{"json",
             with("/R\"\\=/nx/\xc3\xa9:/S=/nx/b",
                  {"flags", "gcc", "--format=json"}),
             {"[\"-ffile-prefix-map=/nx/b=/S\", "
              "\"-ffile-prefix-map=/nx/\xc3\xa9=/R\\\"\\\\\"]\n",
              "", 0}},
        Case{"json cannot carry what is not UTF-8",
             with("/R=/nx/\xff", {"flags", "gcc", "--format=json"}),
             {"",
              "dirwarp-map: flags: an argument is not UTF-8, which JSON "
              "cannot carry: use --format=nul\n",
              2}},
        Case{"unset",
             with(std::nullopt, {"flags", "gcc"}),
             {"\n", unset_warning, 0}},
        Case{"no compiler",
             with("", {"flags"}),
             {"",
              usage_error("flags needs a COMPILER: gcc, clang, rustc or cargo"),
              2}},
        Case{"unknown compiler",
             with("", {"flags", "icc"}),
             {"",
              usage_error("flags: unknown compiler \"icc\" (gcc, clang, rustc "
                          "or cargo)"),
              2}},
        Case{"unknown format",
             with("", {"flags", "gcc", "--format=csv"}),
             {"",
              usage_error("flags: unknown format \"csv\" (sh, lines, nul, "
                          "json or raw)"),
              2}}),
    case_name<testing::TestParamInfo<Case>>);

// Each case runs without a map, as the arguments are the whole input. Elements come out in
// argument order for gcc, whose last match wins as a map's does, and a repeated pair such as /d=/w
// under two kinds is written once. The compiler decides where a value is split: /a=b=/x gives gcc
// the old prefix /a=b, written /x=/a%+b, but gives clang /a, written b%+/x=/a. Differences that
// can be settled are reported with status 0; arguments that no map can hold give status 2 and no
// output. Inputs with a NUL need their exact lengths, 50 and 26.
INSTANTIATE_TEST_SUITE_P(
    FromFlags, MapTool,
    testing::Values(
        Case{"every spelling, the rest ignored",
             with(std::nullopt,
                  {"from-flags", "-O2", "-ffile-prefix-map=/a=/x",
                   "--remap-path-prefix", "/b=/y", "-c", "main.c",
                   "--remap-path-prefix=/c=/z/", "-fdebug-prefix-map=/d=/w",
                   "-fmacro-prefix-map=/d=/w"}),
             {"/x=/a:/y=/b:/z=/c:/w=/d\n", "", 0}},
        Case{"escaped so that any bytes round-trip",
             with(std::nullopt,
                  {"from-flags", "--", "-ffile-prefix-map=/a:b%c=/x:%"}),
             {"/x%.%#=/a%.b%#c\n", "", 0}},
        Case{"standard input",
             with(std::nullopt, {"from-flags", "-"},
                  "-ffile-prefix-map=/a b=/x\n--remap-path-prefix\n/c=/z"),
             {"/x=/a b:/z=/c\n", "", 0}},
        Case{"the root and a slash on both sides",
             with(std::nullopt, {"from-flags", "-ffile-prefix-map=/=/R/",
                                 "-ffile-prefix-map=/s/=/S/"}),
             {"/R=/:/S=/s/\n", "", 0}},
        Case{"a slash on the old side only",
             with(std::nullopt, {"from-flags", "-ffile-prefix-map=/s/=/S"}),
             {"/S=/s/\n",
              "dirwarp-map: from-flags: \"-ffile-prefix-map=/s/=/S\": the "
              "compiler joins the new prefix and the rest of a name with no "
              "\"/\" between them, which a map cannot say\n",
              0}},
        Case{
            "clang's order",
            with(std::nullopt,
                 {"from-flags", "--compiler=clang", "-ffile-prefix-map=/a/b=/B",
                  "-ffile-prefix-map=/a=/A", "-ffile-prefix-map=/a=/C"}),
            {"/C=/a:/A=/a:/B=/a/b\n", "", 0}},
        Case{"gcc and clang read them differently",
             with(std::nullopt, {"from-flags", "-ffile-prefix-map=/a/b=/B",
                                 "-ffile-prefix-map=/a=/A"}),
             {"/B=/a/b:/A=/a\n",
              "dirwarp-map: from-flags: \"-ffile-prefix-map=/a=/A\": clang "
              "lets the earlier \"-ffile-prefix-map=/a/b=/B\" win, gcc this "
              "one; read as gcc does (--compiler=clang for clang)\n",
              0}},
        Case{"more than one =",
             with(std::nullopt, {"from-flags", "-ffile-prefix-map=/a=b=/x"}),
             {"/x=/a%+b\n",
              "dirwarp-map: from-flags: \"-ffile-prefix-map=/a=b=/x\": more "
              "than one \"=\": gcc ends the old prefix at the last, clang at "
              "the first; read as gcc does (--compiler=clang for clang)\n",
              0}},
        Case{"more than one = for clang",
             with(std::nullopt, {"from-flags", "--compiler=clang",
                                 "-ffile-prefix-map=/a=b=/x"}),
             {"b%+/x=/a\n", "", 0}},
        Case{"kinds that disagree",
             with(std::nullopt, {"from-flags", "-fdebug-prefix-map=/a=/x",
                                 "-fmacro-prefix-map=/a=/y"}),
             {"/x=/a:/y=/a\n",
              "dirwarp-map: from-flags: warning: the -fdebug-prefix-map and "
              "-fmacro-prefix-map options map names differently; the map "
              "holds them all, in order\n",
              0}},
        Case{"no prefix-map option",
             with(std::nullopt, {"from-flags", "-O2"}),
             {"\n", "", 0}},
        Case{"no =",
             with(std::nullopt, {"from-flags", "-ffile-prefix-map=/a"}),
             {"",
              "dirwarp-map: from-flags: \"-ffile-prefix-map=/a\": no \"=\" "
              "between the old prefix and the new one\n",
              2}},
        Case{"no = in the next argument",
             with(std::nullopt, {"from-flags", "--remap-path-prefix", "/a"}),
             {"",
              "dirwarp-map: from-flags: \"--remap-path-prefix /a\": no \"=\" "
              "between the old prefix and the new one\n",
              2}},
        Case{"empty old prefix",
             with(std::nullopt, {"from-flags", "-fdebug-prefix-map==/x"}),
             {"",
              "dirwarp-map: from-flags: \"-fdebug-prefix-map==/x\": the old "
              "prefix is empty\n",
              2}},
        Case{"empty new prefix for rustc",
             with(std::nullopt, {"from-flags", "--remap-path-prefix=/a="}),
             {"",
              "dirwarp-map: from-flags: \"--remap-path-prefix=/a=\": the new "
              "prefix is empty, which makes rustc write relative names\n",
              2}},
        Case{"a NUL from standard input, on either side",
             with(std::nullopt, {"from-flags", "-"},
                  std::string("-ffile-prefix-map=/a=/x\n"
                              "-ffile-prefix-map=/b\0c=/y\n",
                              50)),
             {"",
              "dirwarp-map: from-flags: the prefix \"/b\\000c\" holds a NUL "
              "byte, which no environment variable can carry\n",
              2}},
        Case{"a NUL in the new prefix",
             with(std::nullopt, {"from-flags", "-"},
                  std::string("--remap-path-prefix=/a=/\0\n", 26)),
             {"",
              "dirwarp-map: from-flags: the prefix \"/\\000\" holds a NUL "
              "byte, which no environment variable can carry\n",
              2}},
        Case{"empty new prefix for gcc",
             with(std::nullopt, {"from-flags", "-ffile-prefix-map=/a="}),
             {"=/a\n", "", 0}},
        Case{"no value after rustc's option",
             with(std::nullopt, {"from-flags", "-O", "--remap-path-prefix"}),
             {"",
              "dirwarp-map: from-flags: \"--remap-path-prefix\": no value "
              "follows\n",
              2}},
        Case{"no arguments",
             with(std::nullopt, {"from-flags"}),
             {"",
              usage_error("from-flags needs the compiler's arguments, or - to "
                          "read them from standard input"),
              2}},
        Case{"unknown compiler",
             with(std::nullopt, {"from-flags", "--compiler=icc", "-O"}),
             {"",
              usage_error("from-flags: unknown compiler \"icc\" (gcc, clang or "
                          "rustc)"),
              2}}),
    case_name<testing::TestParamInfo<Case>>);

// Elements are decoded before they are written as JSON, so %. and %+ in the first source come out
// as a colon and an equals sign. Control characters are escaped, U+0085 among them, which arrives
// as the two bytes c2 85, while other UTF-8 such as c3 a9 passes unchanged. One element that is
// not UTF-8 stops the whole export: element 1 is good in that case, yet standard output stays
// empty. An unset and an empty map both give an empty array and status 0, told apart by their
// warnings alone. A missing format is refused even when there is nothing to export.
INSTANTIATE_TEST_SUITE_P(
    Export, MapTool,
    testing::Values(
        Case{"in map order, escaped",
             with("/x=/a:/q\"\\\t\x01\xc2\x85=/\xc3\xa9%.%+",
                  {"export", "--format=json"}),
             {"[\n"
              "  {\"source\": \"/a\", \"replacement\": \"/x\"},\n"
              "  {\"source\": \"/\xc3\xa9:=\", \"replacement\": "
              "\"/q\\\"\\\\\\t\\u0001\\u0085\"}\n"
              "]\n",
              "", 0}},
        Case{"not UTF-8",
             with("/x=/a:/y=/\xff", {"export", "--format=json"}),
             {"",
              "dirwarp-map: export: element 2: not UTF-8, which JSON cannot "
              "carry\n",
              2}},
        Case{"unset",
             with(std::nullopt, {"export", "--format=json"}),
             {"[]\n", unset_warning, 0}},
        Case{"empty",
             with("", {"export", "--format=json"}),
             {"[]\n",
              "dirwarp-map: warning: BUILD_PATH_PREFIX_MAP has no elements\n",
              0}},
        Case{"no format",
             with("", {"export"}),
             {"",
              usage_error(
                  "export takes --format=json, vscode, codelldb or delve"),
              2}},
        Case{"unknown format",
             with("", {"export", "--format=yaml"}),
             {"",
              usage_error(
                  "export takes --format=json, vscode, codelldb or delve"),
              2}}),
    case_name<testing::TestParamInfo<Case>>);

// flags, then from-flags with the same compiler: the same map, or one
// that rewrites every name the same way.
TEST(MapFlagsRoundTrip, GivesTheMapBack)
{
    // The first map nests one source in another, so the order of the options matters. The second
    // has escaped bytes on both sides, and slashes at the end of both a source and its
    // replacement; its source /nx/a=b holds an equals sign, which gcc can take in an old prefix
    // but not in a new one. In the third, the empty source is the root and stands last, so it wins
    // over the element before it: /nx/e/f becomes /T/nx/e/f.
    const char *maps[] = {
        "/R=/nx/src:/L=/nx/src/lib",
        "/x%.y%#=/nx/a%+b:/y/=/nx/c/",
        "=/nx/e:/T=",
    };
    // Three maps and two compilers make six round trips, each checked with eight names. The two
    // compilers reach their options by different ways, gcc by length and rustc in map order, so
    // both are needed. A clang run could not carry the second map, because clang ends the old
    // prefix at the first equals sign.
    for (const char *value : maps)
        for (const char *compiler : {"gcc", "rustc"}) {
            // One argument a line is the form that from-flags reads from standard input, so
            // nothing has to be quoted for a shell or unquoted again. None of the maps may hold a
            // newline: flags refuses to write one in this format and exits with 2.
            const Outcome options =
                run(DIRWARP_MAP,
                    with(value, {"flags", compiler, "--format=lines"}));
            // The map is left unset so that the options are all this run has to go on. The
            // compiler must be the one that flags wrote for, since the same text can be split or
            // ordered differently for another. Its option has to come before the dash, because
            // from-flags takes what follows its first operand as a compiler argument.
            const Outcome back = run(
                DIRWARP_MAP,
                with(std::nullopt,
                     {"from-flags", std::string("--compiler=") + compiler, "-"},
                     options.out));
            // The status alone is checked here, as from-flags may remark on an option and still
            // succeed. A failure prints the whole outcome and the loop goes on to the names.
            EXPECT_EQ(back.status, 0) << back;
            // These cover a source itself, names below one, and /nx/src/libx/y, which shares its
            // first bytes with /nx/src/lib but lies outside it, so the first map must give
            // /R/libx/y. The name /other matches no source in the first two maps, but the root of
            // the third takes it.
            for (const char *name :
                 {"/nx/src/x", "/nx/src/lib", "/nx/src/libx/y", "/nx/a=b/c",
                  "/nx/c/d", "/nx/e/f", "/other", "/nx/src"}) {
                // Rewritten names are compared, not the text of the maps, because the text may
                // change on the way: /T= becomes the option /=/T/, which is read back as /T=/ and
                // means the same. The comparison takes in standard error and the status as well as
                // the output.
                const Outcome want = run(DIRWARP_STRINGS, with(value, {name}));
                // The newline that ends the output has to go, or it would become part of the last
                // element's source and that element would no longer match. Were the output empty,
                // size() - 1 would wrap to the largest value and substr would return an empty
                // string without throwing.
                const Outcome got =
                    run(DIRWARP_STRINGS,
                        with(back.out.substr(0, back.out.size() - 1), {name}));
                // All the combinations run within one test, so the message must name the map, the
                // compiler and the name, and show the map that came back.
                EXPECT_EQ(got, want) << value << " " << compiler << " " << name
                                     << " via " << back.out;
            }
        }
}

} // namespace
