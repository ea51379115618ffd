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
                reports[k]->finding(Finding(*f), out[k]);
            else
                reports[k]->error(ScanError(std::get<ScanError>(m)), out[k]);
        }
        reports[k]->end_file(out[k]);
    }
    std::string all;
    for (const std::string &part : out)
        all += part;
    reporter.end_run(totals, all);
    return all;
}

std::string whole_run(std::string_view format, const std::vector<Met> &files,
                      const Totals &totals = {})
{
    const auto *row = format_named(format);
    if (row == nullptr)
        return "no format " + std::string(format);
    return whole_run(*row->make(), files, totals);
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
// artifacts and results in file order, each member an artifact with its
// container's index, each error a notification.
TEST(SarifRun, OneLogInFileOrder)
{
    const std::string log = whole_run("sarif", run);
    EXPECT_EQ(log.rfind(R"({"version":"2.1.0",)", 0), 0U) << log;
    EXPECT_EQ(log.substr(log.size() - 7), "]}]}]}\n") << log;
    EXPECT_EQ(log.find('\n'), log.size() - 1) << log;
    EXPECT_EQ(array_at(log, "artifacts"),
              R"("artifacts":[{"location":{"uri":"t"}},)"
              R"({"location":{"uri":"bin"}},{"location":{"uri":"a.tgz"}},)"
              R"({"location":{"uri":"t"},"parentIndex":2},)"
              R"({"location":{"uri":"bin"},"parentIndex":2}])");
    const std::string results = array_at(log, "results");
    const std::vector<std::string> locations = {
        R"("locations":[{"physicalLocation":{"artifactLocation":{"uri":"t","index":0},"region":{"startLine":2,"startColumn":3}}}])",
        R"("locations":[{"physicalLocation":{"artifactLocation":{"uri":"bin","index":1},"region":{"byteOffset":2,"byteLength":2}}}])",
        R"("locations":[{"physicalLocation":{"artifactLocation":{"index":3},"region":{"startLine":1,"startColumn":1}}}])",
        R"("locations":[{"physicalLocation":{"artifactLocation":{"index":4},"region":{"byteOffset":0,"byteLength":2}}}])",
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
    EXPECT_EQ(array_at(log, "artifacts"), R"("artifacts":[])");
    EXPECT_EQ(array_at(log, "results"), R"("results":[])");
    EXPECT_EQ(
        array_at(log, "invocations"),
        R"("invocations":[{"executionSuccessful":true,"toolExecutionNotifications":[]}])");
    // Every kind a rule, in the order of their indices.
    EXPECT_NE(log.find(R"("rules":[{"id":"text",)"), std::string::npos);
    EXPECT_NE(log.find(R"({"id":"comment",)"), std::string::npos);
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
        EXPECT_EQ(whole_run(*c.make(), files, {.files = 3, .findings = 3}),
                  c.out)
            << c.name;
}

} // namespace
