// SPDX-License-Identifier: ISC
//
// big_file.hpp - a large file of plain bytes searched in parts by all the
// threads, its findings written as one thread would write them.

#ifndef DIRWARP_TOOL_SCAN_BIG_FILE_HPP
#define DIRWARP_TOOL_SCAN_BIG_FILE_HPP

#include "scan/shared.hpp"
#include "search/finding.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dirwarp::tool::scan {

// Whether the file open at fd is worth searching in parts: a regular file
// of many megabytes that no unpacker opens, with threads to share it, a
// form that writes each finding as it comes, and no source prefix that
// holds a newline (the parts begin after one).
// size, when known, spares asking the system.
bool splits(const Scan &scan, int fd, std::optional<uint64_t> size);

struct PartsRead {
    bool split = false; // false: nothing was searched, search it whole
    uint64_t findings = 0;
    std::optional<std::string> failure; // a read that failed, after the rest
};

// Searches the file open at fd, file k named by chain, in parts that
// begin after a newline: first each part's newlines and NUL bytes counted
// (so that each knows its first line and whether the file is text), then
// each searched, by whichever threads take them from scan.files.  Their
// reports go to pending in the parts' order, handed to scan.output as file
// k's: the same bytes as the search of the whole file in one go.
PartsRead search_parts(Scan &scan, size_t k, int fd, const search::Chain &chain,
                       Pending &pending, std::vector<char> &buffer);

} // namespace dirwarp::tool::scan

#endif
