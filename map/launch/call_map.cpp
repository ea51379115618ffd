// SPDX-License-Identifier: ISC
//
// call_map.cpp - the map of the environment with the late entries below
// it.

#include "launch/call_map.hpp"

#include "common/value/environ_map.hpp"

#include <dirwarp/map_format.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace dirwarp::tool::launch {

namespace {

// Whether a name may start at word[at]: the word's start, after "=", or
// after an option's letters.
bool name_starts(std::string_view word, size_t at)
{
    if (at == 0 || word[at - 1] == '=')
        return true;
    if (word[0] != '-')
        return false;
    return std::all_of(
        word.begin() + 1, word.begin() + static_cast<long>(at), [](char c) {
            return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '-';
        });
}

// The directory under root that name lies in, or nothing.
std::optional<std::string> below(std::string_view name, std::string_view root)
{
    std::string head(root);
    if (!head.ends_with('/'))
        head += '/';
    if (!name.starts_with(head) || name.size() == head.size())
        return std::nullopt;
    const size_t end = name.find('/', head.size());
    return std::string(name.substr(0, end));
}

void add_unique(Pairs &out, std::string replacement, std::string source)
{
    if (std::none_of(out.begin(), out.end(),
                     [&](const auto &p) { return p.second == source; }))
        out.emplace_back(std::move(replacement), std::move(source));
}

// The working directory as the compilers write it: GCC takes $PWD when it
// names the same directory.
std::vector<std::string> working_names()
{
    std::vector<std::string> names;
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) != nullptr)
        names.emplace_back(here);
    const char *pwd = std::getenv("PWD");
    if (pwd != nullptr && pwd[0] == '/' && (names.empty() || names[0] != pwd))
        names.emplace_back(pwd);
    return names;
}

} // namespace

std::string compiler_directory()
{
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) == nullptr)
        return "";
    const char *pwd = std::getenv("PWD");
    struct stat a {};
    struct stat b {};
    if (pwd != nullptr && pwd[0] == '/' && stat(pwd, &a) == 0 &&
        stat(here, &b) == 0 && a.st_ino == b.st_ino && a.st_dev == b.st_dev)
        return pwd;
    return here;
}

Pairs pairs_of(const dirwarp::map &map)
{
    Pairs all;
    for (size_t i = 1; i <= map.size(); ++i) {
        const dirwarp::pair p = map.at(i);
        all.emplace_back(std::string(p.replacement), std::string(p.source));
    }
    return all;
}

std::string value_of(const Pairs &pairs)
{
    std::string value;
    for (const auto &[replacement, source] : pairs)
        value += (value.empty() ? "" : ":") +
                 dirwarp::encode_side(replacement) + "=" +
                 dirwarp::encode_side(source);
    return value;
}

Pairs temp_entries(const dirwarp::map &roots, std::string_view cwd,
                   const std::vector<std::string> &words)
{
    Pairs out;
    for (const auto &[replacement, root] : pairs_of(roots)) {
        if (root.empty())
            continue;
        if (const auto dir = below(cwd, root))
            add_unique(out, replacement, *dir);
        for (const std::string &w : words)
            for (size_t at = w.find(root); at != std::string::npos;
                 at = w.find(root, at + 1))
                if (name_starts(w, at))
                    if (const auto dir =
                            below(std::string_view(w).substr(at), root))
                        add_unique(out, replacement, *dir);
    }
    return out;
}

std::optional<dirwarp::map> call_map(const std::vector<std::string> &words)
{
    std::optional<dirwarp::map> map = environ_map();
    const char *roots_value = std::getenv(temp_roots_variable);
    if (!map || roots_value == nullptr || *roots_value == '\0')
        return map;
    const std::optional<dirwarp::map> roots = checked_map(
        dirwarp::map::decode(roots_value), roots_value, temp_roots_variable);
    if (!roots)
        return std::nullopt;
    Pairs all;
    for (const std::string &cwd : working_names())
        for (auto &p : temp_entries(*roots, cwd, words))
            add_unique(all, std::move(p.first), std::move(p.second));
    if (all.empty())
        return map;
    for (auto &p : pairs_of(*map))
        // cppcheck-suppress useStlAlgorithm
        all.push_back(std::move(p));
    return checked_map(dirwarp::map::from_pairs(all), roots_value,
                       temp_roots_variable);
}

} // namespace dirwarp::tool::launch
