// SPDX-License-Identifier: ISC
//
// finding.hpp - what scan found: where, what leaked, of which kind, and
// what usually puts it there.

#ifndef DIRWARP_TOOL_SEARCH_FINDING_HPP
#define DIRWARP_TOOL_SEARCH_FINDING_HPP

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dirwarp::tool::search {

// Where a hit lies tells what usually wrote it there.
enum class Kind {
    text,         // a text file
    data,         // other bytes
    debug_info,   // DWARF sections
    program_data, // loaded sections of a program: __FILE__, assert
    symbol,       // the symbol table's strings: STT_FILE names
    runpath,      // DT_RUNPATH or DT_RPATH
    dynstr,       // other dynamic strings
    comment,      // .comment, recorded compiler switches, notes
    lto,          // GCC's LTO bytecode (.gnu.lto_*)
};
constexpr size_t kind_count = 9;
constexpr std::array<Kind, kind_count> all_kinds{
    Kind::text,         Kind::data,    Kind::debug_info,
    Kind::program_data, Kind::symbol,  Kind::runpath,
    Kind::dynstr,       Kind::comment, Kind::lto};

// What wrote the bytes, where the file tells (a unit's DW_AT_producer, an
// ELF file's .comment or Go's build notes): it chooses the fix a hint
// names, never an option of another compiler.
enum class Producer {
    unknown,
    gcc,
    clang,
    rustc,
    go,
};

// The producer a DW_AT_producer or .comment string names.
//   "GNU C17 12.2.0 -mtune=generic -g" => gcc
//   "clang version 14.0.6"             => clang
//   "clang LLVM (rustc version 1.63.0)" => rustc
//   "Go cmd/compile go1.19.8"          => go
//   "GCC: (Debian 12.2.0-14) 12.2.0"   => gcc
Producer producer_of(std::string_view text);

std::string_view kind_name(Kind k);
// One line on what the kind is.
std::string_view kind_summary(Kind k);
// One line on the usual cause and fix, with the element's prefixes in the
// option it names (NEW when no replacement is known): a compiler's option
// as that compiler writes it (OLD=NEW), the map's element as the map does
// (NEW=OLD).  The fix is chosen by the producer where it is known, and by
// whether a macro holds the path.
//   debug_info, gcc, "/b/p", "/src" => "... -ffile-prefix-map=/b/p=/src ..."
//   program_data, rustc             => "... --remap-path-prefix=/b/p=/src ..."
//   program_data, go                => "... -trimpath ..."
//   text, "/b/p", "/src"            => "... (/src=/b/p)"
std::string hint(Kind k, std::string_view prefix,
                 std::optional<std::string_view> replacement,
                 Producer producer = Producer::unknown, bool macro = false);
struct Finding;
std::string hint(const Finding &f);
// The hint with OLD and NEW for the prefixes, for a rule's help text.
std::string general_hint(Kind k);

// The outer file as named or found, then each member as its container
// stores its name.
using Chain = std::vector<std::string>;

struct Finding {
    Chain path;
    std::optional<uint64_t> line;   // from 1, for text
    std::optional<uint64_t> column; // from 1, in bytes, for text
    uint64_t offset = 0; // from 0, in the innermost member or the section
    std::string section; // the ELF section, empty if none
    Kind kind = Kind::data;
    size_t element = 0; // from 1; 0 for a prefix given with -e
    std::string_view prefix;
    std::optional<std::string_view> replacement;
    std::string text;      // the leaked name
    std::string cu;        // the DWARF unit's DW_AT_name, if known
    std::string comp_dir;  // the DWARF unit's DW_AT_comp_dir, if known
    std::string attribute; // what in the DWARF refers to the path, if known
    Producer producer = Producer::unknown;
    bool macro = false; // a macro's definition holds the path
};

struct ScanError {
    Chain path;
    std::string message;
};

} // namespace dirwarp::tool::search

#endif
