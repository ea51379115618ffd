// SPDX-License-Identifier: ISC
//
// environment.cpp - the launcher set for each build system, composed with
// what the user set already.

#include "exec/environment.hpp"

#include "flags/flags.hpp"
#include "flags/spellings.hpp"

#include <cstdlib>

namespace dirwarp::tool::exec {

namespace {

// Compares the inherited environment with what each build system needs to call the launcher, and
// returns the differences as a list; nothing is set here. launcher_settings asks add_cmake and
// add_compiler for the variables that share a form and decides the cargo and Go ones itself. The
// reads go through variable, which keeps an unset variable apart from an empty one.
std::optional<std::string> variable(const char *name)
{
    const char *v = std::getenv(name);
    return v != nullptr ? std::optional<std::string>(v) : std::nullopt;
}

// RUSTFLAGS' words as cargo splits them, at blanks, joined by 0x1f.
std::string encoded_words(std::string_view flags)
{
    std::string out;
    size_t at = 0;
    while (at < flags.size()) {
        const size_t start = flags.find_first_not_of(" \t\n", at);
        if (start == std::string_view::npos)
            break;
        const size_t end = flags.find_first_of(" \t\n", start);
        // Runs of blanks yield no empty word: " -C  a" becomes "-C", 0x1f, "a".
        out += (out.empty() ? "" : "\x1f") +
               std::string(flags.substr(start, end - start));
        at = end == std::string_view::npos ? flags.size() : end;
    }
    return out;
}

std::string rustflags_with(const dirwarp::map &map)
{
    // cargo ignores RUSTFLAGS once CARGO_ENCODED_RUSTFLAGS is set, so the user's flags must be
    // carried into the new value.
    std::string value;
    if (const auto old = variable("CARGO_ENCODED_RUSTFLAGS"))
        value = *old;
    else if (const auto flags = variable("RUSTFLAGS"))
        value = encoded_words(*flags);
    const flags::Spelling *option = flags::spelling(flags::by_rustc, "rustc");
    // An argument that holds 0x1f is left out, since cargo would split it in two there.
    for (const flags::Argument &a : flags::rustc_plan(map).arguments)
        if (a.text.find('\x1f') == std::string::npos)
            value += (value.empty() ? "" : "\x1f") +
                     std::string(option->option) + "=" + a.text;
    return value;
}

// Looks for launcher anywhere in the old list, so one standing after another wrapper is not added
// again.
void add_cmake(std::vector<Setting> &out, const char *name,
               const std::string &launcher)
{
    const auto old = variable(name);
    if (!old || old->empty())
        out.push_back({name, launcher});
    else if (old->find(launcher) == std::string::npos)
        out.push_back({name, launcher + ";" + *old});
}

// A null fallback means that an unset or empty variable stays so. The old value is kept unquoted
// because it may carry options: CC="gcc -m32" becomes "/opt/l gcc -m32" for the launcher /opt/l.
void add_compiler(std::vector<Setting> &out, const char *name,
                  const std::string &launcher, const char *fallback)
{
    const std::string word = shell_word(launcher);
    const auto old = variable(name);
    if (!old || old->empty()) {
        if (fallback != nullptr)
            out.push_back({name, word + " " + fallback});
    } else if (!old->starts_with(word + " ")) {
        out.push_back({name, word + " " + *old});
    }
}

} // namespace

std::string shell_word(const std::string &word)
{
    if (!word.empty() &&
        word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRS"
                               "TUVWXYZ0123456789/._+-,=@%:") ==
            std::string::npos)
        return word;
    // A single quote cannot stand inside single quotes, so it closes them, adds an escaped one and
    // opens them again: a'b becomes 'a'\''b'.
    std::string quoted = "'";
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::vector<Setting> launcher_settings(const std::string &launcher,
                                       const dirwarp::map &map)
{
    std::vector<Setting> out;
    add_cmake(out, "CMAKE_C_COMPILER_LAUNCHER", launcher);
    add_cmake(out, "CMAKE_CXX_COMPILER_LAUNCHER", launcher);
    const auto wrapper = variable("RUSTC_WRAPPER");
    if (!wrapper || wrapper->empty())
        out.push_back({"RUSTC_WRAPPER", launcher});
    else if (*wrapper != launcher)
        out.push_back({"CARGO_ENCODED_RUSTFLAGS", rustflags_with(map)});
    add_compiler(out, "CC", launcher, "cc");
    add_compiler(out, "CXX", launcher, "c++");
    // CMake's assembler takes its compiler from ASM, else the C compiler's
    // first word alone, which would leave the launcher with no compiler.
    add_compiler(out, "ASM", launcher, "cc");
    add_compiler(out, "LDSHARED", launcher, nullptr);
    const std::string go = variable("GOFLAGS").value_or("");
    if (go.find("-trimpath") == std::string::npos)
        out.push_back(
            {"GOFLAGS", go.empty() ? "-trimpath" : go + " -trimpath"});
    return out;
}

} // namespace dirwarp::tool::exec
