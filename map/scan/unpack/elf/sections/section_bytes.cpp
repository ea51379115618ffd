// SPDX-License-Identifier: ISC
//
// section_bytes.cpp - how a section is stored, read from its first bytes
// in the image rather than through libelf, which would read the whole
// section (and expand it to the size it claims) to tell.

#include "scan/unpack/elf/sections/section_bytes.hpp"

#include <array>

namespace dirwarp::tool::unpack {

namespace {

// The unsigned number of size bytes at p, in the byte order of data
// (ELFDATA2LSB or ELFDATA2MSB).
uint64_t number(const unsigned char *p, size_t size, unsigned char data)
{
    uint64_t n = 0;
    for (size_t i = 0; i < size; ++i)
        n = n << 8 | p[data == ELFDATA2MSB ? i : size - 1 - i];
    return n;
}

// Up to head.size() bytes of image from offset; how many.
size_t head_at(const ElfImage &image, uint64_t offset, uint64_t most,
               std::array<unsigned char, 24> &head)
{
    const ssize_t n = image.read_at(
        offset, reinterpret_cast<char *>(head.data()),
        static_cast<size_t>(std::min<uint64_t>(most, head.size())));
    return n > 0 ? static_cast<size_t>(n) : 0;
}

} // namespace

bool stored(const ElfImage &image, const GElf_Ehdr &eh, const GElf_Shdr &sh,
            std::string_view name, Stored &out, std::string &message)
{
    out = Stored{sh.sh_offset, sh.sh_size, std::nullopt, std::nullopt};
    std::array<unsigned char, 24> head{};
    const size_t got = head_at(image, sh.sh_offset, sh.sh_size, head);
    const unsigned char order = eh.e_ident[EI_DATA];
    if ((sh.sh_flags & SHF_COMPRESSED) != 0) {
        // Elf32_Chdr: type, size, alignment of 4 bytes each; Elf64_Chdr:
        // type, 4 reserved, size, alignment of 8.
        const bool wide = eh.e_ident[EI_CLASS] == ELFCLASS64;
        const size_t header = wide ? 24 : 12;
        if (got < header) {
            message = "compressed section too short";
            return false;
        }
        const uint64_t type = number(head.data(), 4, order);
        out.claimed = number(head.data() + (wide ? 8 : 4), wide ? 8 : 4, order);
        out.offset += header;
        out.size -= header;
        if (type == ELFCOMPRESS_ZLIB)
            out.compression = Compression::zlib;
        else if (type == 2) // ELFCOMPRESS_ZSTD, newer than this libelf
            out.compression = Compression::zstd;
        else {
            message = "unsupported compression " + std::to_string(type);
            return false;
        }
        return true;
    }
    const std::string_view bytes(reinterpret_cast<const char *>(head.data()),
                                 got);
    if (name.starts_with(".zdebug") && bytes.starts_with("ZLIB") && got >= 12) {
        out.claimed = number(head.data() + 4, 8, ELFDATA2MSB);
        out.offset += 12;
        out.size -= 12;
        out.compression = Compression::zlib;
        return true;
    }
    // GCC writes each LTO section as one compressed stream of its own
    // format, with no header to say so; some (.gnu.lto_.opts, the
    // symbol tables) are stored as they are.
    if (name.starts_with(".gnu.lto_")) {
        out.compression = compression_of(bytes);
        out.guessed = out.compression.has_value();
    }
    return true;
}

bool lto_guess_failed(const Stored &how, bool undecodable)
{
    return how.guessed && undecodable && how.compression == Compression::zlib;
}

SectionBytes::SectionBytes(const ElfImage &image, const Stored &how,
                           uint64_t limit)
    : how_(how), raw_(image, how.offset, how.size)
{
    if (how.compression)
        expanded_ = std::make_unique<Expanded>(raw_, *how.compression, limit,
                                               how.claimed);
}

search::Source &SectionBytes::source()
{
    if (expanded_)
        return *expanded_;
    return raw_;
}

std::optional<std::pair<uint64_t, uint64_t>> SectionBytes::after() const
{
    if (!expanded_)
        return std::nullopt;
    const std::optional<uint64_t> taken = expanded_->taken();
    if (!taken || *taken >= how_.size)
        return std::nullopt;
    return std::pair{how_.offset + *taken, how_.offset + how_.size};
}

bool SectionBytes::undecodable() const
{
    return expanded_ && expanded_->undecodable();
}

} // namespace dirwarp::tool::unpack
