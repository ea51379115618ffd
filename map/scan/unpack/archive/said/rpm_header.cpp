// SPDX-License-Identifier: ISC
//
// rpm_header.cpp - the sizes in an rpm's header structures.

#include "scan/unpack/archive/said/rpm_header.hpp"

namespace dirwarp::tool::unpack {

namespace {

constexpr uint64_t lead_size = 96;
constexpr uint64_t header_start = 16;

uint64_t big_endian32(std::string_view bytes, uint64_t at)
{
    uint64_t v = 0;
    for (uint64_t i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
    return v;
}

// The end of the header at at, or more than bytes.size() when they do not
// hold its start; 0 when it is not one.
uint64_t header_end(std::string_view bytes, uint64_t at)
{
    if (bytes.size() < at + header_start)
        return at + header_start;
    if (bytes.substr(at, 4) != "\x8e\xad\xe8\x01")
        return 0;
    return at + header_start + 16 * big_endian32(bytes, at + 8) +
           big_endian32(bytes, at + 12);
}

} // namespace

uint64_t rpm_headers_size(std::string_view bytes)
{
    const uint64_t signature_end = header_end(bytes, lead_size);
    if (signature_end == 0 || signature_end > bytes.size())
        return signature_end;
    return header_end(bytes, (signature_end + 7) / 8 * 8);
}

} // namespace dirwarp::tool::unpack
