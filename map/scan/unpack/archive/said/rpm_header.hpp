// SPDX-License-Identifier: ISC
//
// rpm_header.hpp - where an rpm's lead and headers end: libarchive passes
// over them to reach the payload, and they hold what a package says of
// itself (its description, its build host, its files' names).

#ifndef DIRWARP_TOOL_SCAN_UNPACK_ARCHIVE_RPM_HEADER_HPP
#define DIRWARP_TOOL_SCAN_UNPACK_ARCHIVE_RPM_HEADER_HPP

#include <cstdint>
#include <string_view>

namespace dirwarp::tool::unpack {

// The most of an rpm's headers held to be searched.
constexpr uint64_t rpm_headers_most = uint64_t{16} << 20;

// The length of the lead and the two headers (signature, padded to 8
// bytes, and main) of the rpm that bytes begin, as far as they tell it:
// more than bytes.size() when more bytes are needed to tell it; 0 when
// they are not an rpm's headers.  Each header is 16 bytes (its magic, its
// count of index entries and the size of its store, big-endian), the
// entries of 16 bytes, then the store.
//   the 96-byte lead alone                    => 112
//   a lead, a header of 1 entry and 5 bytes   => 144, the next header's
//                                                start with its 16 bytes
uint64_t rpm_headers_size(std::string_view bytes);

} // namespace dirwarp::tool::unpack

#endif
