// SPDX-License-Identifier: ISC
//
// reporters_test.cpp - each form's whole run through its reporter: the
// files begun in order and ended in another, as threads end them, their
// reports put out in file order, then what follows the last.

#include "scan/report/formats.hpp"
#include "scan/report/summary_modes.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace {

using namespace dirwarp::tool::report;
using namespace dirwarp::tool::search;

// What the search of one file met, in order.
struct Met {
    std::string name;
    std::vector<std::variant<Finding, ScanError>> met;
};

// The output of a run over files: every file begun first, then each fed
// and ended from the last to the first, so that a form that writes in the
// order of the calls rather than of the files shows it.  The name each
// file is begun with dies at once, as a report must not rely on it.
std::string whole_run(Reporter &reporter, const std::vector<Met> &files,
                      const Totals &totals = {})
{
    std::vector<std::unique_ptr<FileReport>> reports;
    for (size_t k = 0; k < files.size(); ++k)
        reports.push_back(reporter.begin_file(k, std::string(files[k].name)));
    std::vector<std::string> out(files.size());
    for (size_t k = files.size(); k-- > 0;) {
        for (const auto &m : files[k].met) {
            if (const auto *f = std::get_if<Finding>(&m))
                reports[k]->finding(Finding(*f), State::none, out[k]);
            else
                reports[k]->error(ScanError(std::get<ScanError>(m)), out[k]);
        }
        reports[k]->end_file(out[k]);
    }
    std::string all;
    for (const std::string &part : out)
        all += part;
    reporter.end_run({.totals = totals}, all);
    return all;
}

std::string whole_run(std::string_view format, const std::vector<Met> &files,
                      const Totals &totals = {})
{
    const auto *row = format_named(format);
    if (row == nullptr)
        return "no format " + std::string(format);
    // Every line with its hint, as the lines are checked here.
    Style style;
    style.all_hints = true;
    return whole_run(*row->make(style), files, totals);
}

// A hit of element 1, /b=/x, in binary data at offset of path.
Finding in_data(Chain path, uint64_t offset, std::string text)
{
    return {.path = std::move(path),
            .offset = offset,
            .kind = Kind::data,
            .element = 1,
            .prefix = "/b",
            .replacement = "/x",
            .text = std::move(text)};
}

// The same in text, at line:column.
Finding in_text(Chain path, uint64_t line, uint64_t column, std::string text)
{
    Finding f = in_data(std::move(path), 0, std::move(text));
    f.line = line;
    f.column = column;
    f.kind = Kind::text;
    return f;
}

const std::string text_hint = "a file written by the build: have it write "
                              "the installed path, or replace the prefix "
                              "with dirwarp-map rewrite (/x=/b)";
const std::string data_hint =
    "find the step that wrote the file and give it the prefix map "
    "(BUILD_PATH_PREFIX_MAP, or its own option) (/x=/b)";

// A small run: a text file, a file that cannot be opened, a binary one,
// and an archive with a text member and a binary one.
const std::vector<Met> run = {
    {"t", {in_text({"t"}, 2, 3, "/b/q.c")}},
    {"nope", {ScanError{{"nope"}, "No such file or directory"}}},
    {"bin", {in_data({"bin"}, 2, "/b")}},
    {"a.tgz",
     {in_text({"a.tgz", "t"}, 1, 1, "/b"), in_data({"a.tgz", "bin"}, 0, "/b"),
      ScanError{{"a.tgz", "c"}, "truncated"}}},
};

TEST(Formats, ByName)
{
    for (const auto *name : {"text", "json", "github", "sarif"}) {
        const auto *row = format_named(name);
        ASSERT_NE(row, nullptr) << name;
        EXPECT_EQ(row->name, name);
    }
    for (const auto *name : {"", "JSON", "tex", "texts", "sarif "})
        EXPECT_EQ(format_named(name), nullptr) << name;
    EXPECT_EQ(formats().front().name, "text"); // the default
    EXPECT_EQ(format_names(), "text, json, github or sarif");
}

// A line a finding in file order; errors are on standard error alone.
TEST(TextRun, ALineAFindingInFileOrder)
{
    EXPECT_EQ(
        whole_run("text", run),
        "t:2:3: element 1 \"/b\": text \"/b/q.c\": " + text_hint + "\n" +
            "bin:@2: element 1 \"/b\": data \"/b\": " + data_hint + "\n" +
            "a.tgz!t:1:1: element 1 \"/b\": text \"/b\": " + text_hint + "\n" +
            "a.tgz!bin:@0: element 1 \"/b\": data \"/b\": " + data_hint + "\n");
}

TEST(TextRun, WhatTheLineShows)
{
    Finding in_section = in_data({"prog"}, 16, "/b/s.c");
    in_section.section = ".rodata";
    in_section.element = 0; // a prefix given with -e
    in_section.replacement = std::nullopt;
    Finding dwarf = in_data({"prog"}, 4, "/b");
    dwarf.section = ".debug_str";
    dwarf.kind = Kind::debug_info;
    dwarf.cu = "/b/m.c";
    dwarf.attribute = "DW_AT_comp_dir";
    EXPECT_EQ(whole_run("text", {{"prog", {in_section, dwarf}}}),
              "prog:.rodata@16: prefix \"/b\": data \"/b/s.c\": find the step "
              "that wrote the file and give it the prefix map "
              "(BUILD_PATH_PREFIX_MAP, or its own option) (NEW=/b)\n"
              "prog:.debug_str@4: element 1 \"/b\": debug-info \"/b\" (cu "
              "\"/b/m.c\", DW_AT_comp_dir): the compiler recorded the build "
              "directory or source names: build with its prefix-map option "
              "(GCC or Clang: -ffile-prefix-map=/b=/x; rustc: "
              "--remap-path-prefix=/b=/x; Go: -trimpath)\n");
}

// The lines without their hints, and after the last file each hint once,
// by element and kind; every line with its own when asked; with a
// baseline, the new findings alone.
TEST(TextRun, HintsOnceAtTheEndAndNewFindingsAlone)
{
    Finding other_element = in_text({"t"}, 3, 1, "/c");
    other_element.element = 2;
    other_element.prefix = "/c";
    const std::vector<Met> files = {
        {"t",
         {in_text({"t"}, 1, 1, "/b/1"), in_text({"t"}, 2, 1, "/b/2"),
          other_element, in_data({"t", "m"}, 0, "/b")}},
        {"u", {in_text({"u"}, 1, 1, "/b/3")}},
    };
    const std::string other_hint = "a file written by the build: have it "
                                   "write the installed path, or replace the "
                                   "prefix with dirwarp-map rewrite (/x=/c)";
    EXPECT_EQ(whole_run(*text_reporter(Style{}), files),
              "t:1:1: element 1 \"/b\": text \"/b/1\"\n"
              "t:2:1: element 1 \"/b\": text \"/b/2\"\n"
              "t:3:1: element 2 \"/c\": text \"/c\"\n"
              "t!m:@0: element 1 \"/b\": data \"/b\"\n"
              "u:1:1: element 1 \"/b\": text \"/b/3\"\n"
              "hint: element 1 \"/b\", text: " +
                  text_hint + "\nhint: element 1 \"/b\", data: " + data_hint +
                  "\nhint: element 2 \"/c\", text: " + other_hint + "\n");
    EXPECT_EQ(
        whole_run("text", files),
        "t:1:1: element 1 \"/b\": text \"/b/1\": " + text_hint + "\n" +
            "t:2:1: element 1 \"/b\": text \"/b/2\": " + text_hint + "\n" +
            "t:3:1: element 2 \"/c\": text \"/c\": " + other_hint + "\n" +
            "t!m:@0: element 1 \"/b\": data \"/b\": " + data_hint + "\n" +
            "u:1:1: element 1 \"/b\": text \"/b/3\": " + text_hint + "\n");

    // Judged against a baseline: the unchanged ones are not written, nor
    // their hints.
    const auto reporter = text_reporter(Style{});
    const auto report = reporter->begin_file(0, "t");
    std::string out;
    report->finding(in_data({"t"}, 1, "/b/1"), State::unchanged, out);
    report->finding(in_text({"t"}, 2, 1, "/b/2"), State::fresh, out);
    report->end_file(out);
    reporter->end_run({}, out);
    EXPECT_EQ(out, "t:2:1: element 1 \"/b\": text \"/b/2\"\nhint: element 1 "
                   "\"/b\", text: " +
                       text_hint + "\n");
}

// With colours, as grep marks its lines: the name, the separators, the
// line and column, and the leaked text, each switched off after it.
TEST(TextRun, Colours)
{
    Style style;
    style.all_hints = true;
    style.colors =
        Colors{.match = "01;32", .file = "", .line = "33", .separator = "36"};
    EXPECT_EQ(whole_run(*text_reporter(style),
                        {{"t", {in_text({"t"}, 2, 3, "/b/q")}},
                         {"bin", {in_data({"bin"}, 4, "/b")}}}),
              "t\33[36m\33[K:\33[m\33[K\33[33m\33[K2\33[m\33[K\33[36m\33[K:"
              "\33[m\33[K\33[33m\33[K3\33[m\33[K\33[36m\33[K:\33[m\33[K "
              "element 1 \"/b\": text \33[01;32m\33[K\"/b/q\"\33[m\33[K: " +
                  text_hint + "\n" +
                  "bin\33[36m\33[K:\33[m\33[K@4\33[36m\33[K:\33[m\33[K "
                  "element 1 \"/b\": data \33[01;32m\33[K\"/b\"\33[m\33[K: " +
                  data_hint + "\n");
}

// One object a line in file order, errors among them, and the run's
// totals last as they are given.
TEST(JsonRun, LinesThenTheSummary)
{
    const std::string out = whole_run(
        "json", run, {.files = 3, .members = 3, .findings = 4, .errors = 2});
    const std::string finding = R"({"type":"finding",)";
    std::vector<std::string> lines;
    for (size_t at = 0; at < out.size();) {
        const size_t end = out.find('\n', at);
        ASSERT_NE(end, std::string::npos) << out;
        lines.push_back(out.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(lines.size(), 7U) << out;
    EXPECT_EQ(lines[0],
              finding +
                  R"("path":["t"],"line":2,"column":3,"offset":0,)"
                  R"("section":null,"kind":"text","element":1,)"
                  R"("prefix":"/b","replacement":"/x","text":"/b/q.c",)"
                  R"("hint":")" +
                  text_hint + R"("})");
    EXPECT_EQ(
        lines[1],
        R"({"type":"error","path":["nope"],"message":"No such file or directory"})");
    // The bytes of a finding are the same in any file; the path tells
    // the order.
    for (const auto &[i, path] : {std::pair{2, R"(["bin"],"line":null,)"},
                                  std::pair{3, R"(["a.tgz","t"],"line":1,)"},
                                  std::pair{4, R"(["a.tgz","bin"],)"}})
        EXPECT_TRUE(lines[i].starts_with(finding + R"("path":)" + path))
            << lines[i];
    EXPECT_EQ(lines[5],
              R"({"type":"error","path":["a.tgz","c"],"message":"truncated"})");
    EXPECT_EQ(
        lines[6],
        R"({"type":"summary","files":3,"members":3,"findings":4,"errors":2})");
}

// A key for the compilation unit and the attribute only when known; a
// missing replacement and a prefix given with -e as null.
TEST(JsonRun, KeysOnlyWhenKnown)
{
    Finding f = in_data({"prog"}, 4, "/b");
    f.section = ".debug_str";
    f.kind = Kind::debug_info;
    f.cu = "m.c";
    f.element = 0;
    f.replacement = std::nullopt;
    const std::string out = whole_run("json", {{"prog", {f}}});
    EXPECT_NE(out.find(R"("section":".debug_str","kind":"debug-info",)"
                       R"("element":null,"prefix":"/b","replacement":null,)"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(R"(,"cu":"m.c"})"), std::string::npos) << out;
    EXPECT_EQ(out.find("attribute"), std::string::npos) << out;
}

// The file of an annotation is the outer one, with a line and column only
// for a hit in it as text; what would end a value is escaped.
TEST(GithubRun, AnnotationsEscaped)
{
    const std::vector<Met> files = {
        {"a,b:c%", {in_text({"a,b:c%"}, 1, 2, "/b")}},
        {"a.tgz", {in_text({"a.tgz", "t"}, 1, 1, "/b")}},
        {"nope", {ScanError{{"nope"}, "bad\r\nthing, 100%: done"}}},
    };
    EXPECT_EQ(whole_run("github", files),
              "::error file=a%2Cb%3Ac%25,line=1,col=2,title=build path "
              "(text)::\"a,b:c%25\":1:2: element 1 \"/b\": text \"/b\": " +
                  text_hint +
                  "\n"
                  "::error file=a.tgz,title=build path (text)::a.tgz!t:1:1: "
                  "element 1 \"/b\": text \"/b\": " +
                  text_hint +
                  "\n"
                  "::error file=nope,title=scan error::nope: "
                  "bad%0D%0Athing, 100%25: done\n");
}

// The part of log from key to the end of its value, a JSON array.
std::string array_at(const std::string &log, const std::string &key)
{
    const size_t start = log.find('"' + key + "\":[");
    if (start == std::string::npos)
        return "no " + key;
    int depth = 0;
    for (size_t i = start + key.size() + 4; i < log.size(); ++i) {
        const char c = log[i];
        if (c == '"') {
            while (log[++i] != '"')
                i += log[i] == '\\' ? 1 : 0;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if ((c == ']' || c == '}') && depth-- == 0) {
            return log.substr(start, i + 1 - start);
        }
    }
    return "unended " + key;
}

// One log after the last file, whatever order the files end in: the
// results in file order, each in its outer file, each error a
// notification.
TEST(SarifRun, OneLogInFileOrder)
{
    const std::string log = whole_run("sarif", run);
    EXPECT_EQ(log.rfind(R"({"version":"2.1.0",)", 0), 0U) << log;
    EXPECT_EQ(log.substr(log.size() - 7), "]}]}]}\n") << log;
    EXPECT_EQ(log.find('\n'), log.size() - 1) << log;
    EXPECT_EQ(log.find("\"artifacts\""), std::string::npos) << log;
    const std::string results = array_at(log, "results");
    const std::vector<std::string> locations = {
        R"("locations":[{"physicalLocation":{"artifactLocation":{"uri":"t"},"region":{"startLine":2,"startColumn":3}}}])",
        R"("locations":[{"physicalLocation":{"artifactLocation":{"uri":"bin"},"region":{"byteOffset":2,"byteLength":2}}}])",
        R"("locations":[{"physicalLocation":{"artifactLocation":{"uri":"a.tgz"}},"logicalLocations":[{"name":"t","fullyQualifiedName":"t"}]}])",
        R"("locations":[{"physicalLocation":{"artifactLocation":{"uri":"a.tgz"}},"logicalLocations":[{"name":"bin","fullyQualifiedName":"bin"}]}])",
    };
    size_t at = 0;
    for (const std::string &location : locations) {
        const size_t found = results.find(location, at);
        ASSERT_NE(found, std::string::npos) << location << "\n" << results;
        at = found + location.size();
    }
    EXPECT_EQ(
        array_at(log, "invocations"),
        R"("invocations":[{"executionSuccessful":false,"toolExecutionNotifications":[)"
        R"({"level":"error","message":{"text":"nope: No such file or directory"}},)"
        R"({"level":"error","message":{"text":"a.tgz!c: truncated"}}]}])");
}

TEST(SarifRun, EmptyAndSuccessful)
{
    const std::string log = whole_run("sarif", {{"t", {}}, {"u", {}}});
    EXPECT_EQ(array_at(log, "results"), R"("results":[])");
    EXPECT_EQ(
        array_at(log, "invocations"),
        R"("invocations":[{"executionSuccessful":true,"toolExecutionNotifications":[]}])");
    // Every kind a rule, in the order of their indices.
    EXPECT_NE(log.find(R"("rules":[{"id":"text",)"), std::string::npos);
    EXPECT_NE(log.find(R"({"id":"comment",)"), std::string::npos);
}

// A walk that could not read a directory leaves the run unsuccessful,
// with a notification of its own, even without another error.
TEST(SarifRun, AnIncompleteWalkIsNoSuccess)
{
    const auto reporter = sarif_reporter(Style{});
    std::string log;
    reporter->end_run({.walk_complete = false}, log);
    EXPECT_EQ(
        array_at(log, "invocations"),
        R"("invocations":[{"executionSuccessful":false,"toolExecutionNotifications":[)"
        R"({"level":"error","message":{"text":"a directory could not be read, )"
        R"(or was met again below itself: not every file was searched"}}]}])");
}

// The artifact location and region of one finding, and the base the log
// names, by how the file is named and the base given.
struct UriCase {
    const char *what;
    Finding finding;
    std::string uri_base;
    std::string physical; // the physicalLocation's members
    std::string base_ids; // "" for none
};

TEST(SarifRun, UrisAndRegions)
{
    Finding in_section = in_data({"/w/prog"}, 16, "/b/s.c");
    in_section.section = ".rodata";
    const std::string w =
        R"("originalUriBaseIds":{"SRCROOT":{"uri":"file:///w/"}})";
    for (
        const UriCase &c : {
            UriCase{
                "tidied", in_text({"./d//e/../t"}, 1, 1, "/b"), "",
                R"({"artifactLocation":{"uri":"d/t"},"region":{"startLine":1,"startColumn":1}})",
                ""},
            UriCase{
                "escaped", in_data({"a b:c%"}, 0, "/b"), "",
                R"({"artifactLocation":{"uri":"a%20b%3Ac%25"},"region":{"byteOffset":0,"byteLength":2}})",
                ""},
            UriCase{
                "absolute", in_data({"/w/x"}, 0, "/b"), "",
                R"({"artifactLocation":{"uri":"file:///w/x"},"region":{"byteOffset":0,"byteLength":2}})",
                ""},
            // An offset in a section is none from the file's start.
            UriCase{
                "section", in_section, "/w",
                R"({"artifactLocation":{"uri":"prog","uriBaseId":"SRCROOT"}})",
                w},
            UriCase{
                "relative to the working directory",
                in_data({"sub/x"}, 0, "/b"), "..",
                R"({"artifactLocation":{"uri":"w/sub/x","uriBaseId":"SRCROOT"},"region":{"byteOffset":0,"byteLength":2}})",
                R"("originalUriBaseIds":{"SRCROOT":{"uri":"file:///"}})"},
            UriCase{
                "outside the base", in_data({"/elsewhere/x"}, 0, "/b"), "/w/",
                R"({"artifactLocation":{"uri":"file:///elsewhere/x"},"region":{"byteOffset":0,"byteLength":2}})",
                w},
        }) {
        Style style;
        style.uri_base = c.uri_base;
        style.working_dir = "/w/";
        const std::string log =
            whole_run(*sarif_reporter(style), {{"f", {c.finding}}});
        EXPECT_NE(log.find(R"("physicalLocation":)" + c.physical + "}"),
                  std::string::npos)
            << c.what << "\n"
            << log;
        if (c.base_ids.empty())
            EXPECT_EQ(log.find("originalUriBaseIds"), std::string::npos)
                << c.what;
        else
            EXPECT_NE(log.find(c.base_ids), std::string::npos) << c.what << "\n"
                                                               << log;
    }
}

// Results spooled past a block of the log come out whole and in file
// order: each file's results in its segments, the files ending last
// first.
TEST(SarifRun, ManyResultsSpooledInFileOrder)
{
    std::vector<Met> files(3);
    for (size_t k = 0; k < files.size(); ++k) {
        files[k].name = "f" + std::to_string(k);
        for (uint64_t i = 0; i < 2000; ++i)
            files[k].met.emplace_back(in_data({files[k].name}, i, "/b"));
    }
    std::string flushed;
    const auto reporter = sarif_reporter(Style{});
    std::vector<std::unique_ptr<FileReport>> reports;
    for (size_t k = 0; k < files.size(); ++k)
        reports.push_back(reporter->begin_file(k, files[k].name));
    std::string ignored;
    for (size_t k = files.size(); k-- > 0;) {
        for (const auto &m : files[k].met)
            reports[k]->finding(Finding(std::get<Finding>(m)), State::none,
                                ignored);
        reports[k]->end_file(ignored);
    }
    EXPECT_EQ(ignored, "");
    std::string tail;
    reporter->end_run({.flush =
                           [&](std::string &t) {
                               flushed += t;
                               t.clear();
                           }},
                      tail);
    const std::string log = flushed + tail;
    EXPECT_GT(flushed.size(), 0U); // written as it grew, not held whole
    size_t at = 0;
    for (size_t k = 0; k < files.size(); ++k)
        for (uint64_t i = 0; i < 2000; ++i) {
            const std::string one = R"({"uri":"f)" + std::to_string(k) +
                                    R"("},"region":{"byteOffset":)" +
                                    std::to_string(i) + ",";
            const size_t found = log.find(one, at);
            ASSERT_NE(found, std::string::npos) << one;
            at = found;
        }
    EXPECT_EQ(log.find("[,"), std::string::npos);
    EXPECT_EQ(log.find(",,"), std::string::npos);
}

// -l, -c and -q write the same whatever else: no finding, no error, and
// nothing after the last file.
struct SummaryCase {
    const char *name;
    MakeReporter make;
    std::string out;
};

TEST(SummaryRun, ALineAFileOrNothing)
{
    const std::vector<Met> files = {
        {"f", {in_text({"f"}, 1, 1, "/b"), in_data({"f", "m"}, 0, "/b")}},
        {"g", {ScanError{{"g"}, "Permission denied"}}},
        {"h\x1b", {in_text({"h\x1b"}, 1, 1, "/b")}},
    };
    for (const SummaryCase &c : {
             SummaryCase{"-l", names_reporter, "f\n\"h\\033\"\n"},
             SummaryCase{"-c", count_reporter, "f:2\ng:0\n\"h\\033\":1\n"},
             SummaryCase{"-q", quiet_reporter, ""},
         })
        EXPECT_EQ(
            whole_run(*c.make(Style{}), files, {.files = 3, .findings = 3}),
            c.out)
            << c.name;
}

} // namespace
