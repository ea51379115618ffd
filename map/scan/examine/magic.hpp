// SPDX-License-Identifier: ISC
//
// magic.hpp - what a file or member is, told by its first bytes, never by
// its name.

#ifndef DIRWARP_TOOL_SCAN_EXAMINE_MAGIC_HPP
#define DIRWARP_TOOL_SCAN_EXAMINE_MAGIC_HPP

#include <cstddef>
#include <string_view>

namespace dirwarp::tool::examine {

enum class Content {
    bytes,     // anything else: searched as it is
    elf,       // an ELF file
    container, // an archive that lists members: ar, tar, cpio, zip, rpm, 7z
    stream,    // a compressed stream, around a container or a single file
};

// The bytes identify needs to see, when there are that many.
constexpr size_t magic_size = 512;

Content identify(std::string_view head);

} // namespace dirwarp::tool::examine

#endif
