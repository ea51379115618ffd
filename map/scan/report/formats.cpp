// SPDX-License-Identifier: ISC
//
// formats.cpp - the table of the forms by name.

#include "scan/report/formats.hpp"

#include <algorithm>
#include <iterator>

namespace dirwarp::tool::report {

namespace {

// The order matters: the first row is the default format in Options, and messages list the names
// in this order.
constexpr FormatRow rows[] = {
    {"text", text_reporter},
    {"json", json_reporter},
    {"github", github_reporter},
    {"sarif", sarif_reporter},
};

} // namespace

std::span<const FormatRow> formats()
{
    return rows;
}

const FormatRow *format_named(std::string_view name)
{
    // An exact match, case included; the result points into the static table, so it stays valid
    // and nobody frees it.
    const auto *row =
        std::find_if(std::begin(rows), std::end(rows),
                     [&](const FormatRow &r) { return r.name == name; });
    return row == std::end(rows) ? nullptr : row;
}

std::string format_names()
{
    std::string names;
    for (const FormatRow &r : rows) {
        // " or " goes before the last name only, ", " before those between.
        if (!names.empty())
            names += &r == std::end(rows) - 1 ? " or " : ", ";
        names += r.name;
    }
    return names;
}

} // namespace dirwarp::tool::report
