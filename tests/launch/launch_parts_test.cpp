// SPDX-License-Identifier: ISC
//
// launch_parts_test.cpp - the launcher's readings on their own: what a
// compiler's --version says it is, a response file's words, the cache's
// line, and the temporary directories a call names.

#include "launch/call_map.hpp"
#include "launch/compiler_args.hpp"
#include "launch/identity.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace launch = dirwarp::tool::launch;
using launch::Family;

namespace {

// One compiler's --version output and what must be read from it. A text that names no known
// compiler, the empty one included, expects Family::other with major 0.
struct VersionCase {
    const char *text;
    Family family;
    int major;
};

TEST(LaunchIdentity, FromVersionText)
{
    // The major is the first number of the compiler's own version, not the packager's or the date:
    // "10-win32 20220113" gives 10, "8.5.0 20210514 (Red Hat 8.5.0-20)" gives 8. The program name
    // is not enough to go by, since the "cc" row is still gcc, and the word "version" alone does
    // not make the tcc row clang.
    const VersionCase cases[] = {
        {"gcc (Debian 12.2.0-14) 12.2.0\nCopyright (C) 2022 Free Software "
         "Foundation, Inc.\n",
         Family::gcc, 12},
        {"x86_64-linux-gnu-gcc-12 (Debian 12.2.0-14) 12.2.0\nCopyright (C) "
         "2022 Free Software Foundation, Inc.\n",
         Family::gcc, 12},
        {"cc (GCC) 8.5.0 20210514 (Red Hat 8.5.0-20)\nCopyright (C) 2018 "
         "Free Software Foundation, Inc.\n",
         Family::gcc, 8},
        {"gcc (GCC) 13.2.1 20230801\nCopyright (C) 2023 Free Software "
         "Foundation, Inc.\n",
         Family::gcc, 13},
        {"x86_64-w64-mingw32-gcc (GCC) 10-win32 20220113\nCopyright (C) 2020 "
         "Free Software Foundation, Inc.\n",
         Family::gcc, 10},
        {"g++ (GCC) 13.2.1\nCopyright (C) 2023 Free Software Foundation, "
         "Inc.\n",
         Family::gcc, 13},
        {"Debian clang version 14.0.6\nTarget: x86_64-pc-linux-gnu\n",
         Family::clang, 14},
        {"Apple clang version 15.0.0 (clang-1500.1.0.2.5)\n", Family::clang,
         15},
        {"clang version 9.0.1 \nTarget: x86_64\n", Family::clang, 9},
        {"rustc 1.63.0 (4b91a6ea7 2022-08-08)\n", Family::rustc, 1},
        {"tcc version 0.9.27 (x86_64 Linux)\n", Family::other, 0},
        {"", Family::other, 0},
    };
    for (const VersionCase &c : cases) {
        const launch::Identity id = launch::from_version_text(c.text);
        EXPECT_EQ(id.family, c.family) << c.text;
        EXPECT_EQ(id.major, c.major) << c.text;
    }
}

TEST(LaunchIdentity, CacheLineRoundTripsAndRefusesOthers)
{
    // Family::other with major 0 is among them, so the answer for an unrecognised compiler
    // survives the cache line too.
    for (const launch::Identity &id :
         {launch::Identity{Family::gcc, 12, false},
          launch::Identity{Family::clang, 14, true},
          launch::Identity{Family::rustc, 1, true},
          launch::Identity{Family::other, 0, true}})
        EXPECT_EQ(launch::identity_of_line(launch::identity_line(id)), id);
    // Each line is damaged in its own way: "gcc 12" lacks the last word, "gcc 12 as" cuts it
    // short, "12x" has a letter after the number, and the tcc line is well formed but for its
    // family.
    for (const char *bad :
         {"", "gcc", "gcc 12", "gcc x as-with-map", "gcc 12 as",
          "tcc 1 "
          "as-with-map",
          "gcc 12x as-with-map"})
        EXPECT_FALSE(launch::identity_of_line(bad)) << bad;
}

TEST(LaunchArgs, ResponseWords)
{
    // Quotes join what they touch, so 'it''s' is the one word its. An empty pair of quotes still
    // makes a word, while an empty text makes none.
    const struct {
        const char *text;
        std::vector<std::string> words;
    } cases[] = {
        {"-c x.c", {"-c", "x.c"}},
        {"  -c\n\tx.c \r\n", {"-c", "x.c"}},
        {"'a b.c' \"c d\"", {"a b.c", "c d"}},
        {"-DX=\\\"y\\\"", {"-DX=\"y\""}},
        {"a\\ b", {"a b"}},
        {"'it''s'", {"its"}},
        {"\"\"", {""}},
        {"", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(launch::response_words(c.text), c.words) << c.text;
}

TEST(LaunchArgs, WhatACallDoes)
{
    // An option's argument is no input: x.c after -o or -I leaves source false. A .S file counts
    // as both source and assembler input, "-" after -xc is a source, and a later -fno-lto undoes
    // -flto.
    const struct {
        std::vector<const char *> args;
        bool source, linker, no_link, assembler, lto;
    } cases[] = {
        {{"-c", "x.c", "-o", "x.o"}, true, false, true, false, false},
        {{"-c", "x.S"}, true, false, true, true, false},
        {{"-x", "assembler-with-cpp", "-c", "x.asm"},
         true,
         false,
         true,
         true,
         false},
        {{"-xc", "-"}, true, false, false, false, false},
        {{"x.o", "-o", "x.c"}, false, true, false, false, false},
        {{"-flto=auto", "x.o", "-lm"}, false, true, false, false, true},
        {{"-flto", "-fno-lto", "x.o"}, false, true, false, false, false},
        {{"-I", "x.c", "y.o"}, false, true, false, false, false},
    };
    for (const auto &c : cases) {
        std::vector<char *> args;
        // The cast gives literals the type of argv's strings; writing through one would be
        // undefined, so facts_of must only read them.
        for (const char *a : c.args)
            args.push_back(const_cast<char *>(a));
        const launch::Facts f = launch::facts_of(args, Family::gcc);
        // The last word alone labels a failure, so the first and the -fno-lto rows both print as
        // "x.o".
        const std::string what = c.args.empty() ? "" : c.args.back();
        EXPECT_EQ(f.source_input, c.source) << what;
        EXPECT_EQ(f.linker_input, c.linker) << what;
        EXPECT_EQ(f.no_link, c.no_link) << what;
        EXPECT_EQ(f.assembler_input, c.assembler) << what;
        EXPECT_EQ(f.lto, c.lto) << what;
    }
}

TEST(LaunchArgs, UserOptionsSplitAsTheCompilerSplits)
{
    std::vector<char *> args = {const_cast<char *>("-ffile-prefix-map=/a=b=/c"),
                                const_cast<char *>("-fmacro-prefix-map=/m=/n")};
    // gcc ends OLD at the last "=", clang at the first, so the same option gives /a=b or /a.
    EXPECT_EQ(launch::facts_of(args, Family::gcc).user_olds,
              (std::vector<std::string>{"/a=b", "/m"}));
    EXPECT_EQ(launch::facts_of(args, Family::clang).user_olds,
              (std::vector<std::string>{"/a", "/m"}));
    // The pair is kept whole here, and the macro option adds none.
    EXPECT_EQ(launch::facts_of(args, Family::gcc).user_debug_maps,
              (std::vector<std::string>{"/a=b=/c"}));
}

TEST(LaunchMap, TempEntries)
{
    const auto roots = dirwarp::map::decode("/B=/tmp:/C=/var/t/");
    ASSERT_TRUE(roots);
    // An entry maps the directory just below a root, not the root itself: /tmp/pip-1/src gives
    // /tmp/pip-1, /tmp alone gives nothing, and /tmpx is not under /tmp. In a word the path may
    // follow an option letter or "=", but x/tmp/no does not count. /tmp/q, named twice, is entered
    // once.
    const struct {
        const char *cwd;
        std::vector<std::string> words;
        launch::Pairs entries;
    } cases[] = {
        {"/tmp/pip-1/src", {}, {{"/B", "/tmp/pip-1"}}},
        {"/tmp", {}, {}},
        {"/tmpx/a", {"/tmpx/b.c"}, {}},
        {"/home/u",
         {"-I/tmp/q/inc", "--out=/var/t/w/x", "x/tmp/no", "-o", "/tmp/q/y"},
         {{"/B", "/tmp/q"}, {"/C", "/var/t/w"}}},
        {"/home/u", {"-Werror=/tmp/e/f"}, {{"/B", "/tmp/e"}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(launch::temp_entries(*roots, c.cwd, c.words), c.entries)
            << c.cwd;
}

TEST(LaunchMap, ValueRoundTrips)
{
    // These hold the characters the encoding itself uses, and an empty replacement: an unescaped
    // ":" in /a:b would end the element early. The comparison covers the order of the pairs as
    // well.
    const launch::Pairs pairs = {{"/r", "/a:b"}, {"/x=y", "/%"}, {"", "/e"}};
    const auto map = dirwarp::map::decode(launch::value_of(pairs));
    ASSERT_TRUE(map);
    EXPECT_EQ(launch::pairs_of(*map), pairs);
}

} // namespace
