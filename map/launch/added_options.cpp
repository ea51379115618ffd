// SPDX-License-Identifier: ISC
//
// added_options.cpp - flags' plans, the one source of the options, put in
// the form and place each compiler needs.

#include "launch/added_options.hpp"

#include "flags/flags.hpp"
#include "flags/spellings.hpp"
#include "launch/call_map.hpp"

#include <algorithm>

namespace dirwarp::tool::launch {

namespace {

// GCC 8 and Clang 10 brought -ffile-prefix-map; before, only the debug
// names could be rewritten.
std::string_view kind_for(const Identity &id)
{
    const bool has_file =
        id.family == Family::gcc ? id.major >= 8 : id.major >= 10;
    return has_file ? "file" : "debug";
}

// GNU as ends OLD at the first "=", GCC at the last: a value whose OLD
// holds one cannot reach the assembler.
void add_assembler(std::vector<std::string> &out, const std::string &value)
{
    const std::string option = "--debug-prefix-map=" + value;
    // -Wa splits its value at commas.
    if (value.find(',') != std::string::npos) {
        out.emplace_back("-Xassembler");
        out.push_back(option);
    } else {
        out.push_back("-Wa," + option);
    }
}

bool under_user_old(std::string_view old, const Facts &facts)
{
    return std::any_of(
        facts.user_olds.begin(), facts.user_olds.end(),
        [&](const std::string &u) { return old.starts_with(u); });
}

// Clang's assembler (14 at least) writes the working directory into the
// DWARF 5 line table unmapped, though it maps DW_AT_comp_dir: the
// directory is given as the map writes it, unless the user's own options
// decide it.
void add_directory(std::vector<std::string> &out, const dirwarp::map &map,
                   const Facts &facts)
{
    const std::string here = compiler_directory();
    if (here.empty() || under_user_old(here, facts))
        return;
    const std::string mapped = map.strings(here).str();
    if (mapped != here)
        out.push_back("-fdebug-compilation-dir=" + mapped);
}

std::vector<std::string> c_family_options(const dirwarp::map &map,
                                          const Identity &id,
                                          const Facts &facts)
{
    const bool clang = id.family == Family::clang;
    const unsigned taker = clang ? flags::by_clang : flags::by_gcc;
    const flags::Spelling *option = flags::spelling(taker, kind_for(id));
    const flags::Plan plan =
        flags::prefix_plan(map, clang ? "clang" : "gcc", clang);
    std::vector<std::string> out;
    std::vector<std::string> for_assembler;
    for (const flags::Argument &a : plan.arguments) {
        const std::string_view text = a.text;
        const size_t eq = clang ? text.find('=') : text.rfind('=');
        const std::string_view old = text.substr(0, eq);
        if (clang && under_user_old(old, facts))
            continue;
        out.push_back(std::string(option->option) + "=" + a.text);
        if (old.find('=') == std::string_view::npos)
            for_assembler.push_back(a.text);
    }
    if (clang && facts.assembler_input && !facts.user_directory)
        add_directory(out, map, facts);
    if (id.family == Family::gcc && !id.assembler_gets_map &&
        facts.assembler_input) {
        for (const std::string &v : for_assembler)
            add_assembler(out, v);
        for (const std::string &v : facts.user_debug_maps)
            add_assembler(out, v);
    }
    return out;
}

std::vector<std::string> rustc_options(const dirwarp::map &map)
{
    const flags::Spelling *option = flags::spelling(flags::by_rustc, "rustc");
    std::vector<std::string> out;
    for (const flags::Argument &a : flags::rustc_plan(map).arguments)
        // cppcheck-suppress useStlAlgorithm
        out.push_back(std::string(option->option) + "=" + a.text);
    return out;
}

} // namespace

std::vector<std::string> added_options(const dirwarp::map &map,
                                       const Identity &id, const Facts &facts)
{
    switch (id.family) {
    case Family::rustc:
        return facts.query_only ? std::vector<std::string>{}
                                : rustc_options(map);
    case Family::gcc:
    case Family::clang: {
        const bool compiles =
            facts.source_input ||
            (facts.lto && facts.linker_input && !facts.no_link);
        if (facts.frontend || !compiles)
            return {};
        return c_family_options(map, id, facts);
    }
    case Family::other:
        break;
    }
    return {};
}

} // namespace dirwarp::tool::launch
