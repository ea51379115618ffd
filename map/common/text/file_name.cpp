// SPDX-License-Identifier: ISC
//
// file_name.cpp - file names shown so that a report cannot be misread.

#include "common/text/file_name.hpp"

#include <dirwarp/map.hpp>
#include <dirwarp/map_format.hpp>

namespace dirwarp::tool {

namespace {

// Whether name is shown as it is; in a chain "!" separates the names.
bool plain(std::string_view name, bool in_chain)
{
    if (name.empty() || name[0] == '"')
        return false;
    while (!name.empty()) {
        const dirwarp::text_piece p = dirwarp::first_piece(name);
        const char c = name[0];
        if (p.kind != dirwarp::glyph::printable || c == ':' || c == '\\' ||
            (in_chain && c == '!'))
            return false;
        name.remove_prefix(p.length);
    }
    return true;
}

// Whether name holds nothing that a terminal acts on or that is not UTF-8.
bool printable(std::string_view name)
{
    while (!name.empty()) {
        const dirwarp::text_piece p = dirwarp::first_piece(name);
        if (p.kind != dirwarp::glyph::printable)
            return false;
        name.remove_prefix(p.length);
    }
    return true;
}

} // namespace

std::string listed_name(std::string_view name)
{
    return printable(name) ? std::string(name) : dirwarp::quote(name);
}

std::string diff_name(std::string_view name)
{
    const bool plain_ends = !name.empty() && name.front() != ' ' &&
                            name.front() != '"' && name.back() != ' ';
    return plain_ends && printable(name) ? std::string(name)
                                         : dirwarp::quote(name);
}

std::string shown_name(std::string_view name)
{
    return plain(name, false) ? std::string(name) : dirwarp::quote(name);
}

std::string echoed(std::string_view arg)
{
    const std::string shown = shown_name(arg);
    return shown == arg ? "'" + shown + "'" : shown;
}

std::string shown_chain(const std::vector<std::string> &chain)
{
    std::string out;
    const bool members = chain.size() > 1;
    for (const std::string &name : chain) {
        if (!out.empty())
            out += '!';
        out += plain(name, members) ? name : dirwarp::quote(name);
    }
    return out;
}

} // namespace dirwarp::tool
