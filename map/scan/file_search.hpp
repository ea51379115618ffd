// SPDX-License-Identifier: ISC
//
// file_search.hpp - one file searched, and what is within it.

#ifndef DIRWARP_TOOL_SCAN_FILE_SEARCH_HPP
#define DIRWARP_TOOL_SCAN_FILE_SEARCH_HPP

#include "scan/shared.hpp"
#include "search/walk/walk.hpp"

#include <cstddef>
#include <vector>

namespace dirwarp::tool::scan {

// Searches f, file k of the walk, and hands its report to scan.output in
// its turn; each error is said on standard error too.  opener and buffer
// (the block of the search) are the thread's, kept from one file to the
// next.
void scan_file(Scan &scan, size_t k, const search::File &f,
               search::FileOpener &opener, std::vector<char> &buffer);

} // namespace dirwarp::tool::scan

#endif
