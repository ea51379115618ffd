// SPDX-License-Identifier: ISC
//
// decode.cpp - a map made from a value with the decoders of both tools, and
// the reason a refused value is refused.

#include "map_data.hpp"

#include <dirwarp/map_format.hpp>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

namespace dirwarp::lib {
namespace {

// Where the fault of element lies.  The decoder of dirwarp-paths has
// already refused it; only the explanation is worked out here.
void explain(std::string_view element, dirwarp_error &err)
{
    const size_t eq = element.find('=');
    if (eq == std::string_view::npos) {
        err.code = DIRWARP_ENOEQ;
        return;
    }
    if (const size_t second = element.find('=', eq + 1);
        second != std::string_view::npos) {
        err.code = DIRWARP_EMANYEQ;
        err.byte = second + 1;
        return;
    }
    // The first bad escape, in the replacement or else in the source.
    const auto side_fault = [&](size_t from, std::string_view side) {
        const size_t at = unescape_side(side, [](char) {});
        if (at == std::string_view::npos)
            return false;
        err.byte = from + at + 1;
        err.code = at + 1 == side.size() ? DIRWARP_EENDESCAPE : DIRWARP_EESCAPE;
        return true;
    };
    if (!side_fault(0, element.substr(0, eq)))
        side_fault(eq + 1, element.substr(eq + 1));
}

// Fills err for the first element of value that test refuses; elements
// are counted as the decoders count them, empty ones left out.
template <typename Test>
void find_fault(std::string_view value, Test &&refuses, dirwarp_error &err)
{
    size_t number = 0;
    for_each_element(value, [&](std::string_view element) {
        ++number;
        if (!refuses(element))
            return true;
        err.element = number;
        err.offset = static_cast<size_t>(element.data() - value.data());
        err.length = element.size();
        return false;
    });
}

int refuse(std::string_view value, dirwarp_error &err)
{
    err = dirwarp_error{};
    if (value.find('\0') != std::string_view::npos) {
        find_fault(
            value,
            [](std::string_view e) {
                return e.find('\0') != std::string_view::npos;
            },
            err);
        err.code = DIRWARP_ENUL;
        err.byte = value.substr(err.offset).find('\0') + 1;
        return err.code;
    }
    find_fault(
        value, [](std::string_view e) { return !paths::decode(e); }, err);
    explain(value.substr(err.offset, err.length), err);
    return err.code;
}

// The strings list of a value the decoders accept, each entry indexed with
// its element's number.
int build_strings(dirwarp_map &map, std::string_view value)
{
    // The parser reads NUL-terminated text; a valid value holds no NUL.
    const std::string text(value);
    if (prefix_map_add_value(&map.head, text.c_str()) == 0)
        return DIRWARP_ENOMEM; // the only way a valid value can fail
    // Head first, so that of equal source prefixes the rightmost element
    // wins, as the tool's own index makes it.  The room reserved keeps the
    // elements where the index points at them.
    size_t number = map.pairs.size();
    map.elements.reserve(number);
    for (const prefix_map *m = map.head; m != nullptr; m = m->next) {
        map.elements.push_back(
            strings_element{m->new_prefix, m->new_len, number--});
        if (map.strings_index.add(m->old_prefix,
                                  prefix_map_detail::match_len(m),
                                  &map.elements.back()) == 0)
            return DIRWARP_ENOMEM;
    }
    // Keys that extend shorter keys compare only their own bytes, so that
    // nested prefixes cost time in the name alone.
    return map.strings_index.link_nested() != 0 ? DIRWARP_OK : DIRWARP_ENOMEM;
}

} // namespace

int decode_into(dirwarp_map &map, std::string_view value, dirwarp_error &err)
{
    if (value.find('\0') != std::string_view::npos)
        return refuse(value, err);
    auto pairs = paths::decode(value);
    if (!pairs)
        return refuse(value, err);
    map.pairs = std::move(*pairs);
    if (const int code = build_strings(map, value); code != DIRWARP_OK)
        return code;
    map.paths_index = std::make_unique<paths::PairIndex>(map.pairs);
    return DIRWARP_OK;
}

} // namespace dirwarp::lib
