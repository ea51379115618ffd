// SPDX-License-Identifier: ISC
//
// finding.cpp - the kinds of finding, with what they are and what to do:
// the fix chosen by what wrote the bytes, where the file tells.

#include "search/finding.hpp"

#include "common/text/file_name.hpp"

namespace dirwarp::tool::search {

namespace {

struct About {
    // cppcheck-suppress unusedStructMember
    std::string_view name;
    // cppcheck-suppress unusedStructMember
    std::string_view summary;
    // The hint where nothing tells which tool wrote the bytes: {} where
    // a compiler option's OLD=NEW goes, {map} where the map's NEW=OLD.
    // cppcheck-suppress unusedStructMember
    std::string_view hint;
};

// The options of the compilers that map a prefix, for a hint that cannot
// tell which one compiled the file.
#define DIRWARP_ANY_COMPILER                                                   \
    "GCC or Clang: -ffile-prefix-map={}; rustc: --remap-path-prefix={}; "      \
    "Go: -trimpath"

constexpr std::array<About, kind_count> about{{
    {"text", "a build path in a text file",
     "a file written by the build: have it write the installed path, or "
     "replace the prefix with dirwarp-map rewrite ({map})"},
    {"data", "a build path in a binary file",
     "find the step that wrote the file and give it the prefix map "
     "(BUILD_PATH_PREFIX_MAP, or its own option) ({map})"},
    {"debug-info", "a build path in debug information",
     "the compiler recorded the build directory or source names: build "
     "with its prefix-map option (" DIRWARP_ANY_COMPILER ")"},
    {"program-data", "a build path in a program's data",
     "a source name compiled in (__FILE__, assert(), a panic's location): "
     "build with the compiler's prefix-map option (GCC or Clang: "
     "-fmacro-prefix-map={}; rustc: --remap-path-prefix={}; Go: -trimpath)"},
    {"symbol", "a build path in the symbol table",
     "a symbol names the source as it was given to the compiler: build "
     "with its prefix-map option (" DIRWARP_ANY_COMPILER
     "), or strip the symbols"},
    {"runpath", "a build path in DT_RUNPATH or DT_RPATH",
     "a build RPATH left in: link with the installed -Wl,-rpath, or have "
     "the build system drop its build RPATH on install"},
    {"dynstr", "a build path among the dynamic strings",
     "often what is left when a tool shortened an RPATH in place: relink "
     "with the right -Wl,-rpath instead of editing the file"},
    {"comment", "a build path in a comment, note or recorded switches",
     "compiler switches recorded (-grecord-gcc-switches, "
     ".GCC.command.line): build without them, or map the path with the "
     "compiler's prefix-map option (" DIRWARP_ANY_COMPILER ")"},
    {"lto", "a build path in GCC's LTO bytecode",
     "GCC's LTO sections (.gnu.lto_*) keep the absolute source names "
     "whatever the prefix maps: ship objects without them (build without "
     "-flto, or with -ffat-lto-objects and strip the .gnu.lto_* sections)"},
}};

#undef DIRWARP_ANY_COMPILER

// The fix for what a known compiler wrote, or empty where the kind's own
// hint fits whatever wrote it.
std::string_view compiler_fix(Kind k, Producer producer, bool macro)
{
    const bool compiled = k == Kind::debug_info || k == Kind::program_data ||
                          k == Kind::symbol || k == Kind::comment;
    if (!compiled)
        return {};
    switch (producer) {
    case Producer::gcc:
    case Producer::clang:
        if (macro)
            return "a macro's definition recorded (-g3): build with "
                   "-fmacro-prefix-map={} or -ffile-prefix-map={}";
        switch (k) {
        case Kind::debug_info:
            return "the compiler recorded the build directory or source "
                   "names: build with -ffile-prefix-map={} (or "
                   "-fdebug-prefix-map={})";
        case Kind::program_data:
            return "__FILE__ or assert() text compiled in: build with "
                   "-fmacro-prefix-map={} or -ffile-prefix-map={}";
        case Kind::symbol:
            return "an STT_FILE symbol names the source as it was given to "
                   "the compiler: build with -ffile-prefix-map={}, or strip "
                   "the symbols";
        default:
            return "compiler switches recorded (-grecord-gcc-switches, "
                   ".GCC.command.line): build without them, or map the "
                   "path with -ffile-prefix-map={}";
        }
    case Producer::rustc:
        return "rustc recorded the source path (debug information, panic "
               "locations, file!()): build with --remap-path-prefix={}";
    case Producer::go:
        return "the Go toolchain recorded the build path: build with "
               "-trimpath";
    case Producer::unknown:
        break;
    }
    return {};
}

// pattern with {} replaced by flag and {map} by element.
std::string filled(std::string_view pattern, std::string_view flag,
                   std::string_view element)
{
    std::string out;
    for (size_t at = 0;;) {
        const size_t hole = pattern.find('{', at);
        out.append(pattern.substr(at, hole - at));
        if (hole == std::string_view::npos)
            return out;
        if (pattern.substr(hole).starts_with("{map}")) {
            out.append(element);
            at = hole + 5;
        } else {
            out.append(flag);
            at = hole + 2;
        }
    }
}

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

} // namespace

Producer producer_of(std::string_view text)
{
    // rustc's LLVM says clang too, and a Rust program's .comment holds
    // GCC's mark of the C start files beside its own: the rarer first.
    if (contains(text, "Go cmd/compile"))
        return Producer::go;
    if (contains(text, "rustc version"))
        return Producer::rustc;
    if (contains(text, "clang version") || contains(text, "clang LLVM"))
        return Producer::clang;
    if (text.starts_with("GNU ") || contains(text, "GCC: ("))
        return Producer::gcc;
    return Producer::unknown;
}

std::string_view kind_name(Kind k)
{
    return about.at(static_cast<size_t>(k)).name;
}

std::string_view kind_summary(Kind k)
{
    return about.at(static_cast<size_t>(k)).summary;
}

std::string hint(Kind k, std::string_view prefix,
                 std::optional<std::string_view> replacement, Producer producer,
                 bool macro)
{
    const std::string_view to = replacement ? *replacement : "NEW";
    std::string flag(prefix);
    flag += '=';
    flag += to;
    std::string element(to);
    element += '=';
    element += prefix;
    std::string_view pattern = compiler_fix(k, producer, macro);
    if (pattern.empty())
        pattern = about.at(static_cast<size_t>(k)).hint;
    return filled(pattern, shown_name(flag), shown_name(element));
}

std::string hint(const Finding &f)
{
    return hint(f.kind, f.prefix, f.replacement, f.producer, f.macro);
}

std::string general_hint(Kind k)
{
    return filled(about.at(static_cast<size_t>(k)).hint, "OLD=NEW", "NEW=OLD");
}

} // namespace dirwarp::tool::search
