// SPDX-License-Identifier: ISC
//
// archive_end.hpp - whether an archive really ended where libarchive
// stopped, or stopped at a member header it could not read.

#ifndef DIRWARP_TOOL_SCAN_UNPACK_ARCHIVE_ARCHIVE_END_HPP
#define DIRWARP_TOOL_SCAN_UNPACK_ARCHIVE_ARCHIVE_END_HPP

#include <archive.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace dirwarp::tool::unpack {

// The bytes after an end that end_damage() is shown, when there are that
// many: enough for an APK's signing block before its central directory.
constexpr size_t end_head_size = size_t{256} << 10;

// The bytes end_damage() is shown where libarchive looked for the header
// after the last: a cpio magic.
constexpr size_t end_header_size = 6;

// Why the end libarchive found in a is a damaged archive, by header, the
// bytes where it looked for the header that was not a member, and next,
// those that follow what it consumed: empty when it is an end.  A zip's
// members are followed by its central directory (an APK's by its signing
// block, then the directory); a cpio archive ends with
// a header, its trailer, which libarchive does not show and passes over
// damaged bytes to find; an ar archive has no end of its own, so bytes
// after its last member are a header cut short.
//   zip,  _,        "PK\1\2"  => ""
//   zip,  _,        "PK\3\3"  => "damaged member header"
//   cpio, "070707", ""        => ""
//   cpio, "070708", ""        => "damaged member header"
//   ar,   _,        "b/  "    => "truncated member header"
//   tar,  _,        "x /b/p"  => ""  (data after the end marker)
std::string end_damage(archive *a, std::string_view header,
                       std::string_view next);

} // namespace dirwarp::tool::unpack

#endif
