// SPDX-License-Identifier: ISC
//
// finding.cpp - the kinds of finding, with what they are and what to do.

#include "search/finding.hpp"

#include "common/text/file_name.hpp"

namespace dirwarp::tool::search {

namespace {

struct About {
    // cppcheck-suppress unusedStructMember
    std::string_view name;
    // cppcheck-suppress unusedStructMember
    std::string_view summary;
    // The hint, with {} where the prefix map option's OLD=NEW goes.
    // cppcheck-suppress unusedStructMember
    std::string_view hint;
};

constexpr std::array<About, kind_count> about{{
    {"text", "a build path in a text file",
     "a file written by the build: have it write the installed path, or "
     "replace the prefix with dirwarp-map rewrite ({})"},
    {"data", "a build path in a binary file",
     "find the step that wrote the file and give it the prefix map "
     "(BUILD_PATH_PREFIX_MAP, or its own option) ({})"},
    {"debug-info", "a build path in debug information",
     "the compiler recorded the build directory or source names: build "
     "with -fdebug-prefix-map={} or -ffile-prefix-map={}"},
    {"program-data", "a build path in a program's data",
     "__FILE__ or assert() text compiled in: build with "
     "-fmacro-prefix-map={} or -ffile-prefix-map={}"},
    {"symbol", "a build path in the symbol table",
     "an STT_FILE symbol names the source as it was given to the "
     "compiler: build with -ffile-prefix-map={}, or strip the symbols"},
    {"runpath", "a build path in DT_RUNPATH or DT_RPATH",
     "a build RPATH left in: link with the installed -Wl,-rpath, or have "
     "the build system drop its build RPATH on install ({})"},
    {"dynstr", "a build path among the dynamic strings",
     "often what is left when a tool shortened an RPATH in place: relink "
     "with the right -Wl,-rpath instead of editing the file ({})"},
    {"comment", "a build path in a comment, note or recorded switches",
     "compiler switches recorded (-grecord-gcc-switches, "
     ".GCC.command.line): build without them, or map the path with "
     "-ffile-prefix-map={}"},
}};

std::string filled(std::string_view pattern, std::string_view with)
{
    std::string out;
    for (size_t at = 0;;) {
        const size_t hole = pattern.find("{}", at);
        out.append(pattern.substr(at, hole - at));
        if (hole == std::string_view::npos)
            return out;
        out.append(with);
        at = hole + 2;
    }
}

} // namespace

std::string_view kind_name(Kind k)
{
    return about.at(static_cast<size_t>(k)).name;
}

std::string_view kind_summary(Kind k)
{
    return about.at(static_cast<size_t>(k)).summary;
}

std::string hint(Kind k, std::string_view prefix,
                 std::optional<std::string_view> replacement)
{
    std::string pair(prefix);
    pair += '=';
    pair += replacement ? *replacement : "NEW";
    return filled(about.at(static_cast<size_t>(k)).hint, shown_name(pair));
}

std::string general_hint(Kind k)
{
    return filled(about.at(static_cast<size_t>(k)).hint, "OLD=NEW");
}

} // namespace dirwarp::tool::search
