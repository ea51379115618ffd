// SPDX-License-Identifier: ISC
//
// elf_image.hpp - the bytes of an ELF file where libelf can reach them at
// random: a file where it lies, a member held in memory when small and
// spooled to an unnamed temporary file when not.

#ifndef DIRWARP_TOOL_SCAN_UNPACK_ELF_ELF_IMAGE_HPP
#define DIRWARP_TOOL_SCAN_UNPACK_ELF_ELF_IMAGE_HPP

#include "scan/examine/examine.hpp"
#include "scan/unpack/elf/elf_handle.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace dirwarp::tool::unpack {

class ElfImage {
  public:
    ElfImage() = default;
    ElfImage(const ElfImage &) = delete;
    ElfImage &operator=(const ElfImage &) = delete;
    ~ElfImage();

    // Reads source to its end, unless it is a regular file that can be
    // read where it lies; false with message set after a failure.
    bool take(search::Source &source, std::string &message);

    // The ELF descriptor, or nothing.
    ElfPtr open();

    // Up to size bytes from offset into data: the count, 0 past the end, or
    // -1 with errno set.
    ssize_t read_at(uint64_t offset, char *data, size_t size) const;

    // Searches all the bytes, for a file without sections to go by.
    void search_whole(examine::Examiner &e, const search::Chain &chain);

    [[nodiscard]] uint64_t size() const { return size_; }

    // The file the image lies in, or -1 when it is held in memory.
    [[nodiscard]] int fd() const { return fd_; }

    // The image's bytes in memory, or empty when they lie in a file.
    [[nodiscard]] std::string_view bytes() const
    {
        return fd_ < 0 ? std::string_view(bytes_.data(), held_)
                       : std::string_view();
    }

  private:
    // Moves what is held to the spool file, made when first needed.
    bool spool(std::string &message);

    std::vector<char> bytes_;
    size_t held_ = 0;
    uint64_t size_ = 0;
    int fd_ = -1;
    int spool_ = -1;
};

// size bytes of an image from offset, read in order.
class ImageRange final : public search::Source {
  public:
    ImageRange(const ElfImage &image, uint64_t offset, uint64_t size)
        : image_(image), at_(offset), end_(offset + size)
    {
    }
    ssize_t read(char *data, size_t size) override;
    [[nodiscard]] std::string message() const override;

  private:
    const ElfImage &image_;
    uint64_t at_;
    uint64_t end_;
    int errno_ = 0;
};

} // namespace dirwarp::tool::unpack

#endif
