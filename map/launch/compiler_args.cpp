// SPDX-License-Identifier: ISC
//
// compiler_args.cpp - a compiler's arguments read for what they ask.  A
// word taken for what it is not only adds options that change no output
// (a -Wa option to a call that assembles nothing): nothing is removed.

#include "launch/compiler_args.hpp"

#include "common/files/retried.hpp"
#include "flags/spellings.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace dirwarp::tool::launch {

namespace {

constexpr int deepest = 8;
constexpr size_t most_bytes = size_t{4} * 1024 * 1024;

// The options of GCC and Clang whose value may be the next argument.
constexpr std::array<std::string_view, 40> with_value = {
    "-o",
    "-I",
    "-D",
    "-U",
    "-include",
    "-imacros",
    "-isystem",
    "-iquote",
    "-idirafter",
    "-iprefix",
    "-iwithprefix",
    "-iwithprefixbefore",
    "-isysroot",
    "-imultilib",
    "-x",
    "-MF",
    "-MT",
    "-MQ",
    "-L",
    "-l",
    "-Xlinker",
    "-Xassembler",
    "-Xpreprocessor",
    "-Xclang",
    "-T",
    "-u",
    "-e",
    "-z",
    "-aux-info",
    "-arch",
    "-target",
    "--param",
    "-wrapper",
    "-dumpdir",
    "-dumpbase",
    "-dumpbase-ext",
    "-G",
    // The driver's file of rules, as GCC spells it (in two pieces here).
    "-spe"
    "cs",
    "--sysroot",
    "-working-directory",
};

constexpr std::array<std::string_view, 27> source_suffixes = {
    ".c",  ".cc", ".cp", ".cxx", ".cpp", ".CPP", ".c++", ".C",   ".i",
    ".ii", ".m",  ".mi", ".mm",  ".M",   ".mii", ".s",   ".S",   ".sx",
    ".h",  ".hh", ".H",  ".hp",  ".hxx", ".hpp", ".HPP", ".h++", ".tcc",
};

bool ends_in_any(std::string_view word, std::span<const std::string_view> all)
{
    return std::any_of(all.begin(), all.end(),
                       [&](std::string_view s) { return word.ends_with(s); });
}

bool assembler_suffix(std::string_view word)
{
    return word.ends_with(".s") || word.ends_with(".S") ||
           word.ends_with(".sx");
}

// The whole of a file, or nothing; at most `room` bytes.
std::optional<std::string> file_text(const std::string &name, size_t room)
{
    const int fd =
        retried([&] { return open(name.c_str(), O_RDONLY | O_CLOEXEC); });
    if (fd < 0)
        return std::nullopt;
    std::string text;
    char block[8192];
    for (;;) {
        const ssize_t n = read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 ||
            text.size() + static_cast<size_t>(std::max<ssize_t>(n, 0)) > room) {
            close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        text.append(block, static_cast<size_t>(n));
    }
    close(fd);
    return text;
}

std::vector<std::string> lines_of(std::string_view text)
{
    std::vector<std::string> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.emplace_back(line);
        text = end == std::string_view::npos ? "" : text.substr(end + 1);
    }
    return lines;
}

// The words of args with each @FILE that can be read replaced by its
// words, in place; a stack of words still to see, each with its depth,
// holds the order without recursion.
std::vector<std::string> expanded(std::span<char *const> args, Family family)
{
    std::vector<std::pair<std::string, int>> pending;
    pending.reserve(args.size());
    for (size_t i = args.size(); i-- > 0;)
        pending.emplace_back(args[i], 0);
    std::vector<std::string> words;
    size_t bytes = 0;
    while (!pending.empty()) {
        // Swapped out, not moved: GCC 12 takes a moved-from short string's
        // bytes for unset and warns.
        std::string arg;
        arg.swap(pending.back().first);
        const int depth = pending.back().second;
        pending.pop_back();
        std::optional<std::string> text;
        if (arg.size() >= 2 && arg[0] == '@' && depth < deepest)
            text = file_text(arg.substr(1), most_bytes - bytes);
        if (!text) {
            words.push_back(std::move(arg));
            continue;
        }
        bytes += text->size();
        const std::vector<std::string> inner =
            family == Family::rustc ? lines_of(*text) : response_words(*text);
        for (size_t i = inner.size(); i-- > 0;)
            pending.emplace_back(inner[i], depth + 1);
    }
    return words;
}

// The OLD of a prefix-map option's OLD=NEW as the compiler splits it: at
// the first "=" for Clang, the last for GCC.
std::string old_of(std::string_view value, Family family)
{
    const size_t eq =
        family == Family::clang ? value.find('=') : value.rfind('=');
    return std::string(value.substr(0, eq));
}

void note_option(Facts &f, std::string_view w, Family family)
{
    if (w == "-c" || w == "-S" || w == "-E" || w == "-M" || w == "-MM")
        f.no_link = true;
    else if (w == "-flto" || w.starts_with("-flto="))
        f.lto = true;
    else if (w == "-fno-lto")
        f.lto = false;
    else if (w.starts_with("-fdebug-compilation-dir") ||
             w.starts_with("-ffile-compilation-dir"))
        f.user_directory = true;
    else if (const flags::Spelling *s = flags::spelling_of(w)) {
        const std::string_view value = w.substr(s->option.size() + 1);
        f.user_olds.push_back(old_of(value, family));
        if (s->kind == "file" || s->kind == "debug")
            f.user_debug_maps.emplace_back(value);
    }
}

void note_input(Facts &f, std::string_view w, std::string_view language)
{
    if (!language.empty() && language != "none") {
        f.source_input = true;
        f.assembler_input |= language.starts_with("assembler");
    } else if (w == "-" || ends_in_any(w, source_suffixes)) {
        f.source_input = true;
        f.assembler_input |= assembler_suffix(w);
    } else {
        f.linker_input = true;
    }
}

void read_c_family(Facts &f, Family family)
{
    std::string language;
    const std::vector<std::string> &w = f.words;
    f.frontend = !w.empty() && (w[0] == "-cc1" || w[0] == "-cc1as");
    for (size_t i = 0; i < w.size(); ++i) {
        const std::string_view a = w[i];
        if (a == "-" || a.empty() || a[0] != '-') {
            note_input(f, a, language);
            continue;
        }
        if (a.starts_with("-x"))
            language =
                a.size() > 2 ? a.substr(2) : (i + 1 < w.size() ? w[i + 1] : "");
        if (std::find(with_value.begin(), with_value.end(), a) !=
            with_value.end()) {
            ++i;
            continue;
        }
        note_option(f, a, family);
    }
}

void read_rustc(Facts &f)
{
    constexpr std::array<std::string_view, 5> queries = {"-V", "--version",
                                                         "-vV", "-Vv", "-v"};
    f.query_only =
        !f.words.empty() &&
        std::all_of(f.words.begin(), f.words.end(), [&](const std::string &a) {
            return std::find(queries.begin(), queries.end(), a) !=
                   queries.end();
        });
    f.source_input = !f.query_only;
}

} // namespace

std::vector<std::string> response_words(std::string_view text)
{
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    char quote = '\0';
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote == '\0' && (c == ' ' || c == '\t' || c == '\n' || c == '\r' ||
                              c == '\f' || c == '\v')) {
            if (in_word)
                words.push_back(std::move(word));
            word.clear();
            in_word = false;
            continue;
        }
        in_word = true;
        if (c == '\\' && i + 1 < text.size())
            word += text[++i];
        else if (quote != '\0' && c == quote)
            quote = '\0';
        else if (quote == '\0' && (c == '\'' || c == '"'))
            quote = c;
        else
            word += c;
    }
    if (in_word)
        words.push_back(std::move(word));
    return words;
}

Facts facts_of(std::span<char *const> args, Family family)
{
    Facts f;
    f.words = expanded(args, family);
    if (family == Family::rustc)
        read_rustc(f);
    else
        read_c_family(f, family);
    return f;
}

} // namespace dirwarp::tool::launch
