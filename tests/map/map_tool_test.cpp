// SPDX-License-Identifier: ISC
//
// dirwarp-map run as a process: each verb through a table of cases, the
// round trip of any bytes through add, both tools and list, and explain
// agreeing with what the tools print.

#include "map_tool.hpp"
#include "random.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Runs dirwarp-map as a child process and compares its output and exit status with what is
// expected. The tables feed one test body, in four groups, while the later tests check the tool
// against dirwarp-strings and dirwarp-paths. The round trip sends random pairs through add, reads
// the value back with list, and maps a name with both tools. expect_agreement holds explain to the
// tools' real output, and unquote and decided turn printed text back into bytes and element
// numbers. The random tests draw from one shared generator.
const char *const tool = DIRWARP_MAP;

// The whole standard error when the variable's value cannot be parsed. Unlike usage_error it has
// no program name in front and no pointer to --help, and the cases pair it with status 1, not 2.
std::string refused(const std::string &why)
{
    return "invalid BUILD_PATH_PREFIX_MAP: " + why + "\n";
}

// The body shared by the four tables below, whose first argument (Add, List, Explain, CommandLine)
// becomes the prefix of the test names.
TEST_P(MapTool, Run)
{
    // One comparison covers standard output, standard error and status, so an unexpected warning
    // fails a case as well.
    EXPECT_EQ(run(tool, GetParam().how), GetParam().expected)
        << GetParam().what;
}

// Arguments are NEW then OLD, and new pairs go after those already there. "/tmp:b" and "/h=1%"
// show the three escapes: ":" becomes "%.", "=" becomes "%+" and "%" becomes "%#". A pair of empty
// sides is accepted with a warning and status 0, while an invalid existing value is refused with
// nothing on standard output.
INSTANTIATE_TEST_SUITE_P(
    Add, MapTool,
    testing::Values(
        Case{"unset value",
             {.args = {"add", "/src", "/home/u"}},
             {"/src=/home/u\n", "", 0}},
        Case{"empty value",
             {.args = {"add", "/y", "/b"}, .map = ""},
             {"/y=/b\n", "", 0}},
        Case{"appended after what is there",
             {.args = {"add", "/y", "/b", "/z", "/c"}, .map = "/x=/a"},
             {"/x=/a:/y=/b:/z=/c\n", "", 0}},
        Case{"escaped sides",
             {.args = {"add", "/tmp:b", "/h=1%"}},
             {"/tmp%.b=/h%+1%#\n", "", 0}},
        Case{"empty sides",
             {.args = {"add", "", ""}},
             {"=\n",
              "dirwarp-map: warning: element 1 \"=\": the source prefix is "
              "empty: it matches every absolute name\n",
              0}},
        Case{"invalid value refused",
             {.args = {"add", "/y", "/b"}, .map = "/x"},
             {"", refused("element 1 \"/x\": no \"=\""), 1}},
        Case{"odd number of prefixes",
             {.args = {"add", "/y", "/b", "/z"}},
             {"", usage_error("add takes NEW OLD pairs: 3 prefixes given"), 2}},
        Case{
            "no pair",
            {.args = {"add"}},
            {"", usage_error("add takes NEW OLD pairs: 0 prefixes given"), 2}}),
    case_name<testing::TestParamInfo<Case>>);

// Empty elements are skipped and not counted: in ":/x=/a::/y=%#%.%+:" the /y pair is element 2,
// and its source decodes to "%:=". Byte positions in the messages count from 1 within the element,
// so the "%" of "/x=%z" is byte 4. Control bytes come out as \n, \t or three octal digits, such as
// \033, while the two bytes of a UTF-8 letter pass unchanged.
INSTANTIATE_TEST_SUITE_P(
    List, MapTool,
    testing::Values(
        Case{"unset value",
             {.args = {"list"}},
             {"", "BUILD_PATH_PREFIX_MAP is not set\n", 0}},
        Case{"empty elements and escapes",
             {.args = {"list"}, .map = ":/x=/a::/y=%#%.%+:"},
             {"element 1: replacement \"/x\", source \"/a\"\n"
              "element 2: replacement \"/y\", source \"%:=\"\n",
              "", 0}},
        Case{"bytes a terminal acts on",
             {.args = {"list"}, .map = "/x\n\x1b\t=\"\\\x7f\xc3\xa9"},
             {"element 1: replacement \"/x\\n\\033\\t\", source "
              "\"\\\"\\\\\\177\xc3\xa9\"\n",
              "", 0}},
        Case{"no equals sign",
             {.args = {"list"}, .map = "/x=/a::bad:/y=/b"},
             {"", refused("element 2 \"bad\": no \"=\""), 1}},
        Case{"two equals signs",
             {.args = {"list"}, .map = "/x=/a=/b"},
             {"", refused("element 1 \"/x=/a=/b\": more than one \"=\""), 1}},
        Case{"bad escape letter",
             {.args = {"list"}, .map = "/x=%z"},
             {"",
              refused("element 1 \"/x=%z\": \"%z\" at byte 4 is no escape "
                      "(%. is \":\", %+ is \"=\", %# is \"%\")"),
              1}},
        Case{"percent ending the source",
             {.args = {"list"}, .map = "/x=/a%"},
             {"",
              refused("element 1 \"/x=/a%\": \"%\" at byte 6 ends a side "
                      "(write %# for a \"%\")"),
              1}},
        Case{"percent ending the replacement",
             {.args = {"list"}, .map = "a%=b"},
             {"",
              refused("element 1 \"a%=b\": \"%\" at byte 2 ends a side "
                      "(write %# for a \"%\")"),
              1}},
        Case{"arguments after list",
             {.args = {"list", "x"}},
             {"", usage_error("list takes no arguments"), 2}}),
    case_name<testing::TestParamInfo<Case>>);

// Both elements match "/a/b/c", and the rightmost, /y=/a/b, decides. "//a/c" separates the tools:
// dirwarp-strings finds no match, as the name does not begin with the bytes "/a/", while
// dirwarp-paths takes the doubled slash as one and gives "/x/c". With no map set, names come back
// unchanged and the status is 0.
INSTANTIATE_TEST_SUITE_P(
    Explain, MapTool,
    testing::Values(
        Case{"the two rules",
             {.args = {"explain", "/a/b/c", "//a/c"}, .map = "/x=/a:/y=/a/b"},
             {"\"/a/b/c\"\n"
              "  dirwarp-strings: \"/y/c\", by element 2\n"
              "  dirwarp-paths: \"/y/c\", by element 2\n"
              "\"//a/c\"\n"
              "  dirwarp-strings: \"//a/c\", no element matched\n"
              "  dirwarp-paths: \"/x/c\", by element 1\n",
              "", 0}},
        Case{"unset value",
             {.args = {"explain", "/a"}},
             {"\"/a\"\n"
              "  dirwarp-strings: \"/a\", no element matched\n"
              "  dirwarp-paths: \"/a\", no element matched\n",
              "", 0}},
        Case{"invalid value refused",
             {.args = {"explain", "/a"}, .map = "/x=/a:/y"},
             {"", refused("element 2 \"/y\": no \"=\""), 1}},
        Case{"no name",
             {.args = {"explain"}},
             {"", usage_error("explain needs at least one NAME"), 2}}),
    case_name<testing::TestParamInfo<Case>>);

INSTANTIATE_TEST_SUITE_P(
    CommandLine, MapTool,
    testing::Values(
        Case{
            "version", {.args = {"--version"}}, {"dirwarp-map 0.2.0\n", "", 0}},
        Case{"no verb", {}, {"", usage_error("no verb given"), 2}},
        Case{"unknown verb",
             {.args = {"lst"}},
             {"", usage_error("unknown verb \"lst\""), 2}},
        Case{"full disk",
             {.args = {"add", "/y", "/b"}, .out = Stdout::DEV_FULL},
             {"", "failed to write to stdout: No space left on device\n", 1}},
        // Without a word, as grep ends (map_pipeline_test.cpp).
        Case{"closed pipe",
             {.args = {"list"},
              .map = "a=b",
              .out = Stdout::CLOSED_PIPE,
              .ignore_sigpipe = true},
             {"", "", 1}}),
    case_name<testing::TestParamInfo<Case>>);

TEST(MapToolHelp, UsageAndVerbsOnStandardOutput)
{
    const Outcome got = run(tool, {.args = {"--help"}});
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.err, "");
    // map_usage fixes just the beginning of the text; the loop below looks for the verbs after it.
    EXPECT_TRUE(got.out.starts_with(map_usage)) << got.out;
    // A verb's section is its name alone on a line, followed by an indented line, so a mention of
    // the verb within a sentence does not count.
    for (const char *verb :
         {"add", "remove", "list", "explain", "check", "unmap", "gdb", "lldb"})
        EXPECT_NE(got.out.find("\n" + std::string(verb) + "\n  "),
                  std::string::npos)
            << verb;
}

// Shared by random_prefix and ExplainAgreesRandomly, so what a test draws depends on what was
// drawn before it: run alone through a filter, a test can get other inputs than in a full run.
Random rng(777);

// An absolute path of one to three pieces of bytes that need escapes or
// are not text; no "." pieces, no "//" and no trailing "/", so that both
// tools map it alike.
std::string random_prefix()
{
    // ":", "=" and "%" have to be escaped in a map, and \xe9 and \x80 are not valid UTF-8 by
    // themselves. With no "/" or "." here, a piece cannot be "." or ".." or split in two.
    static const char bytes[] = {':', '=', '%', 'a', 'b', '\xe9', '\x80', '+'};
    std::string p;
    const uint64_t pieces = 1 + rng.below(3);
    for (uint64_t i = 0; i < pieces; ++i) {
        p += '/';
        // At least one byte, as an empty piece would make a "//" or a trailing "/".
        const uint64_t len = 1 + rng.below(4);
        for (uint64_t j = 0; j < len; ++j)
            p += bytes[rng.below(sizeof bytes)];
    }
    return p;
}

// A quoted text of list or explain, back to its bytes.
std::string unquote(std::string_view q)
{
    std::string out;
    // Starts at 1 and stops before the last byte, to leave out the surrounding quotes.
    for (size_t i = 1; i + 1 < q.size(); ++i) {
        if (q[i] != '\\') {
            out += q[i];
            continue;
        }
        // Steps onto the character after the backslash. One that is no known letter or octal digit
        // stands for itself, as in \" and \\.
        const char e = q[++i];
        if (e == 'n')
            out += '\n';
        else if (e == 't')
            out += '\t';
        else if (e == 'r')
            out += '\r';
        else if (e == 'x') {
            out += static_cast<char>(
                std::stoi(std::string(q.substr(i + 1, 2)), nullptr, 16));
            // The digits follow the "x", so 2 more is the second digit, and the loop's own
            // increment goes past it.
            i += 2;
        } else if (e >= '0' && e <= '7') {
            // Three octal digits: a control byte, C1 ones included.
            out += static_cast<char>(
                std::stoi(std::string(q.substr(i, 3)), nullptr, 8));
            // Here i was already on the first digit: \033 gives 3 * 8 + 3 = 27, and i ends on the
            // last 3.
            i += 2;
        } else
            out += e;
    }
    return out;
}

// Any bytes go through add, are mapped by both tools as the pairs say, and
// come back out of list exactly.
TEST(MapToolRoundTrip, AnyBytesThroughAddBothToolsAndList)
{
    // Each round makes one to four pairs. They may overlap or repeat, since list is compared pair
    // by pair and the tools are tried on a name under the last one.
    for (int round = 0; round < 40; ++round) {
        std::vector<std::string> args = {"add"};
        std::vector<std::string> news;
        std::vector<std::string> olds;
        for (uint64_t i = 0, n = 1 + rng.below(4); i < n; ++i) {
            news.push_back(random_prefix());
            olds.push_back(random_prefix());
            args.push_back(news.back());
            args.push_back(olds.back());
        }
        const Outcome added = run(tool, {.args = args});
        ASSERT_EQ(added.status, 0) << added;
        // add ends the value with a newline that is not part of it; left on, it would join the
        // last source.
        const std::string value = added.out.substr(0, added.out.size() - 1);

        const Outcome listed = run(tool, {.args = {"list"}, .map = value});
        ASSERT_EQ(listed.status, 0) << listed;
        const std::vector<std::string> got = lines(listed.out);
        // A ":" left unescaped in a prefix would split its element and show up in this count.
        ASSERT_EQ(got.size(), news.size()) << listed;
        for (size_t i = 0; i < news.size(); ++i) {
            const std::string &line = got[i];
            const std::string head =
                "element " + std::to_string(i + 1) + ": replacement ";
            ASSERT_TRUE(line.starts_with(head)) << line;
            // random_prefix draws no quotes, so the first match after the head is the real
            // separator. comma is then the index of the replacement's closing quote.
            const size_t comma = line.find("\", source \"", head.size());
            ASSERT_NE(comma, std::string::npos) << line;
            // The + 1 keeps the closing quote, since unquote drops the first and last byte unseen.
            EXPECT_EQ(
                unquote(line.substr(head.size(), comma + 1 - head.size())),
                news[i]);
            // The separator is 11 characters long and ends with the source's opening quote, so +
            // 10 starts at that quote.
            EXPECT_EQ(unquote(line.substr(comma + 10)), olds[i]);
        }

        // The rightmost pair whose source is a prefix wins; the name sits
        // below the last pair's source, so that pair decides for both.
        const std::string name = olds.back() + "/f";
        // With "/a" and "/b:" as the last pair's NEW and OLD, the name "/b:/f" has to give "/a/f".
        const std::string want = news.back() + "/f\n";
        // The whole outcome is compared, so both tools must also leave standard error empty.
        for (const char *t : {DIRWARP_STRINGS, DIRWARP_PATHS})
            EXPECT_EQ(run(t, {.args = {name}, .map = value}),
                      (Outcome{want, "", 0}))
                << t << " with " << value;
    }
}

// The element number in "by element N", or 0 for "no element matched".
size_t decided(const std::string &text)
{
    // Elements are numbered from 1, so 0 is free to mean none. "by element 12" gives 12.
    const std::string by = "by element ";
    return text.starts_with(by) ? std::stoul(text.substr(by.size())) : 0;
}

// What explain says each tool prints is what the tool prints, and the
// element it names gives the same output alone.
void expect_agreement(const std::string &value,
                      const std::vector<std::string> &names)
{
    std::vector<std::string> args = {"explain"};
    args.insert(args.end(), names.begin(), names.end());
    const Outcome explained = run(tool, {.args = args, .map = value});
    ASSERT_EQ(explained.status, 0) << explained;
    const std::vector<std::string> said = lines(explained.out);
    // Three lines a name: the quoted name, then one for each tool.
    ASSERT_EQ(said.size(), 3 * names.size()) << explained;

    // The order here, in labels and in explain's lines has to be the same, since t indexes all
    // three.
    const char *tools[] = {DIRWARP_STRINGS, DIRWARP_PATHS};
    // The names for which explain named each element, 0 for none.
    std::map<size_t, std::vector<std::string>> by_element[2];
    const char *labels[] = {"  dirwarp-strings: ", "  dirwarp-paths: "};
    for (int t = 0; t < 2; ++t) {
        // The names go in one run with one output line each, so line i belongs to names[i]. This
        // needs names without newlines.
        const Outcome printed = run(tools[t], {.args = names, .map = value});
        ASSERT_EQ(printed.status, 0) << printed;
        const std::vector<std::string> outputs = lines(printed.out);
        ASSERT_EQ(outputs.size(), names.size());
        for (size_t i = 0; i < names.size(); ++i) {
            ASSERT_EQ(unquote(said[3 * i]), names[i]);
            const std::string &line = said[3 * i + 1 + t];
            ASSERT_TRUE(line.starts_with(labels[t])) << line;
            // Searched from the right, since the quoted text may hold the same characters, while
            // the verdict after it has no quote.
            const size_t comma = line.rfind("\", ");
            const std::string shown = unquote(
                line.substr(strlen(labels[t]), comma + 1 - strlen(labels[t])));
            EXPECT_EQ(shown, outputs[i])
                << tools[t] << " on " << names[i] << " with " << value;
            // comma + 3 skips the quote, the comma and the space, leaving "by element 2" or "no
            // element matched".
            by_element[t][decided(line.substr(comma + 3))].push_back(names[i]);
        }
    }

    // The element explain names gives the same output alone; with none
    // named, an empty map does.
    std::vector<std::string> elements = {""};
    size_t start = 0;
    // The second half of the condition lets through the piece after the last colon, when find
    // gives npos; the break then ends the loop. "/x=/a:/y=/a/b" gives {"", "/x=/a", "/y=/a/b"}, so
    // an index is the number explain uses.
    for (size_t colon; (colon = value.find(':', start)) != std::string::npos ||
                       start <= value.size();
         start = colon + 1) {
        const std::string e = value.substr(start, colon - start);
        // Empty pieces have no number in the tool, so they must not take an index here.
        if (!e.empty())
            elements.push_back(e);
        if (colon == std::string::npos)
            break;
    }
    for (int t = 0; t < 2; ++t) {
        // Names decided by the same element are run together, one process a group. They are run
        // again under the full map, because the earlier output covers all names and not just this
        // group.
        for (const auto &[element, group] : by_element[t]) {
            // Guards the index below should explain name an element the value does not have.
            ASSERT_LT(element, elements.size());
            const Outcome alone =
                run(tools[t], {.args = group, .map = elements[element]});
            const Outcome all = run(tools[t], {.args = group, .map = value});
            EXPECT_EQ(alone, all) << tools[t] << ": element " << element
                                  << " of " << value << " alone";
        }
    }
}

// A map and the names to try with it. value is handed over as it stands, so it is written with its
// escapes already in place.
struct Agreement {
    const char *value;
    std::vector<std::string> names;
};

class ExplainAgrees : public testing::TestWithParam<Agreement> {};

TEST_P(ExplainAgrees, WithBothTools)
{
    expect_agreement(GetParam().value, GetParam().names);
}

// Names on which comparing bytes and comparing components can differ: "/ab" begins with the bytes
// of "/a" without being below it, and "//a/b" and "/a/./b" are other spellings of "/a/b". The last
// three hold characters a map must escape, and meet the sources "/a%#", "/a%.b" and "/a%+b" of the
// last map.
const std::vector<std::string> tricky_names = {
    "/a",  "/a/", "/a/b", "/ab", "//a/b",  "/a/./b", "/a/../b", "./a/b",
    "a/b", "",    "/",    "-",   "/a/b/c", "/a%/b",  "/a:b",    "/a=b/c"};

// Two maps hold the same pairs in opposite order: with "/x=/a:/y=/a/b" the name "/a/b" goes to /y,
// with the order reversed to /x, as the rightmost match wins. Others have empty or relative
// sources, or ones with trailing and doubled slashes.
INSTANTIATE_TEST_SUITE_P(
    Maps, ExplainAgrees,
    testing::Values(Agreement{"", tricky_names},
                    Agreement{"/x=/a", tricky_names},
                    Agreement{"/x=/a:/y=/a/b", tricky_names},
                    Agreement{"/y=/a/b:/x=/a", tricky_names},
                    Agreement{"/x=/a/:/y=//a:/z=/a/./b", tricky_names},
                    Agreement{"/r=:/x=/", tricky_names},
                    Agreement{"r=a:x=.:y=./a", tricky_names},
                    Agreement{"/x/=/a:=/a/b", tricky_names},
                    Agreement{"/p%.=/a%.b:/q=/a%+b:/s=/a%#", tricky_names}));

// Random maps and names over bytes that make every kind of component.
TEST(ExplainAgreesRandomly, WithBothTools)
{
    // Three of the seven characters are slashes and two are dots, so "//", "." and ".." come up
    // often. None of them needs escaping in a map, so the pieces can be joined as they are.
    static const char bytes[] = "/./a.b/";
    auto text = [](size_t max) {
        std::string t(rng.below(max + 1), ' ');
        // sizeof counts the string's terminating NUL, so the - 1 keeps it from being drawn; a NUL
        // would cut an argument short.
        for (char &c : t)
            c = bytes[rng.below(sizeof bytes - 1)];
        return t;
    };
    for (int round = 0; round < 30; ++round) {
        std::string value;
        // Zero to five elements, each followed by ":", so a value with elements ends in an empty
        // one, which is skipped. Either side may be empty, and "=" alone can come up.
        for (uint64_t i = 0, n = rng.below(6); i < n; ++i)
            value += text(3) + "=" + text(6) + ":";
        std::vector<std::string> names;
        for (int i = 0; i < 40; ++i)
            names.push_back(text(10));
        // A failed ASSERT in there leaves that function alone, so the remaining rounds still run.
        expect_agreement(value, names);
    }
}

} // namespace
