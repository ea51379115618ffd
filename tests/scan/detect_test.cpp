// SPDX-License-Identifier: ISC
//
// detect_test.cpp - which unpacker wins the bid on a file's first bytes:
// each format's signature, the text that begins like one and is not, and
// the order where two signatures lie in the same bytes.

#include "scan/examine/unpacker.hpp"
#include "scan/unpack/archive/streams/decoder_memory.hpp"
#include "scan/unpack/archive/streams/zstd_window.hpp"
#include "scan/unpack/unpackers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;
using namespace std::string_literals;
using namespace dirwarp::tool::examine;
using dirwarp::tool::unpack::unpackers;

// start, then NUL bytes to the size a bid is shown.
std::string padded(std::string_view start)
{
    std::string head(start);
    head.resize(std::max(head.size(), head_size), '\0');
    return head;
}

// start with "ustar" where a tar header has it, and the header's
// checksum right unless bad.
std::string with_tar(std::string_view start, bool bad = false)
{
    std::string head = padded(start);
    head.replace(257, 5, "ustar");
    head.replace(148, 8, 8, ' ');
    unsigned sum = 0;
    for (size_t i = 0; i < 512; ++i)
        sum += static_cast<unsigned char>(head[i]);
    char field[8];
    snprintf(field, sizeof field, "%06o", sum + (bad ? 1 : 0));
    head.replace(148, 6, field, 6);
    head[154] = '\0';
    return head;
}

// A PE program's first bytes: "MZ", and the offset of "PE\0\0" at 0x3c.
std::string pe_head()
{
    std::string head = padded("MZ");
    head[0x3c] = '\x80';
    head.replace(0x80, 4, "PE\0\0"sv);
    return head;
}

// An ar archive's word and a member header.
const std::string ar_head = "!<arch>\nl/              0           0     0     "
                            "644     9         `\n";

struct Bid {
    const char *what;
    std::string head;
    const char *bidder; // "" for none: plain bytes
};

void PrintTo(const Bid &b, std::ostream *os)
{
    *os << b.what;
}

std::string bidder(std::string_view head)
{
    const Unpacker *u = choose(unpackers(), head);
    return u != nullptr ? std::string(u->name) : std::string();
}

class Detect : public testing::TestWithParam<Bid> {};

TEST_P(Detect, Bidder)
{
    EXPECT_EQ(bidder(GetParam().head), GetParam().bidder) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Signatures, Detect,
    testing::Values(
        Bid{"ELF64 little-endian",
            padded("\x7f"
                   "ELF\2\1\1"),
            "elf"},
        Bid{"ELF32 big-endian",
            padded("\x7f"
                   "ELF\1\2\1"),
            "elf"},
        Bid{"ELF of six bytes",
            std::string("\x7f"
                        "ELF\2\1"),
            "elf"},
        Bid{"gzip", padded("\x1f\x8b\x08\0"), "stream"},
        Bid{"xz",
            padded("\xfd"
                   "7zXZ\0\0\0\xff\x12\xd9\x41"sv),
            "stream"},
        Bid{"zstd", padded("\x28\xb5\x2f\xfd"), "stream"},
        Bid{"lz4", padded("\x04\x22\x4d\x18\x64\x40\xa7"), "stream"},
        Bid{"lzip", padded("LZIP\1\x0c"), "stream"},
        Bid{"compress", padded("\x1f\x9d\x90"), "stream"},
        Bid{"bzip2", padded("BZh91AY&SY"), "stream"},
        Bid{"bzip2, empty", std::string("BZh9\x17\x72\x45\x38\x50\x90"),
            "stream"},
        Bid{".lzma, its size unknown",
            padded("\x5d\0\0\x80\0\xff\xff\xff\xff\xff\xff\xff\xff\0"sv),
            "stream"},
        Bid{".lzma of 12 bytes, a dictionary of 3 MiB",
            padded("\x5d\0\0\x30\0\x0c\0\0\0\0\0\0\0\0"sv), "stream"},
        Bid{"ar", padded(ar_head), "archive"},
        Bid{"ar, empty", std::string("!<arch>\n"), "archive"},
        Bid{"tar", with_tar("src/a.c"), "archive"},
        Bid{"zip", padded("PK\3\4"), "archive"},
        Bid{"zip, empty", padded("PK\5\6"), "archive"},
        Bid{"rpm", padded("\xed\xab\xee\xdb\3\0\0\0"sv), "archive"},
        Bid{"xar", padded("xar!\0\x1c\0\1"sv), "archive"},
        Bid{"7z", padded("7z\xbc\xaf\x27\x1c\0\4\x8d\x9b\xd5\x0f"sv),
            "seekable"},
        Bid{"cpio newc", padded("0707010000ab12"), "archive"},
        Bid{"cpio crc", padded("070702FFFFFFFF"), "archive"},
        Bid{"cpio odc", padded("070707012345"), "archive"},
        Bid{"lzop, read by a program", padded("\x89LZO\0\r\n\x1a\n"sv),
            "external"},
        Bid{"lrzip, read by a program", padded("LRZI\0\x06"sv), "external"},
        Bid{"grzip, read by a program", padded("GRZipII\0\x02\x04:)"sv),
            "external"},
        Bid{"cpio binary, little-endian", padded("\xc7\x71"), "archive"},
        Bid{"cpio binary, big-endian", padded("\x71\xc7"), "archive"},
        Bid{"PE", pe_head(), "pe"}, Bid{"nothing", std::string(), ""},
        Bid{"text", padded("int main(void) { return 0; }\n"), ""}));

// Text and data that begin with a format's magic word but not its whole
// header are searched as bytes, since an archive that fails to open is an
// error.  Where a signature is its magic word alone, text that begins
// with it is taken for the format (lzip, compress).
INSTANTIATE_TEST_SUITE_P(
    NearMisses, Detect,
    testing::Values(
        Bid{"ELF of class 3",
            padded("\x7f"
                   "ELF\3\1\1"),
            ""},
        Bid{"ELF of byte order 0",
            padded("\x7f"
                   "ELF\2\0\1"sv),
            ""},
        Bid{"ELF cut after its class",
            std::string("\x7f"
                        "ELF\2"),
            ""},
        Bid{"gzip not deflate", padded("\x1f\x8b\x07"), ""},
        Bid{"xz without its NUL",
            padded("\xfd"
                   "7zXZ!"),
            ""},
        Bid{"bzip2 word, then text", padded("BZh9 is a level\n"), ""},
        Bid{"bzip2 of level 0", padded("BZh01AY&SY"), ""},
        Bid{"bzip2 cut short", std::string("BZh91AY&S"), ""},
        Bid{"ar word, then text", padded("!<arch> is ar's magic\n"), ""},
        Bid{"ustar at the start", padded("ustar  \0"sv), ""},
        Bid{"ustar cut at 260 bytes", with_tar("").substr(0, 260), ""},
        Bid{"zip central directory alone", padded("PK\1\2"), ""},
        Bid{"PK, then text", padded("PK is a zip\n"), ""},
        Bid{"cpio newc, not hex", padded("0707010000ab1g"), ""},
        Bid{"cpio odc, not octal", padded("070707012348"), ""},
        Bid{"cpio cut short", std::string("07070100"), ""},
        Bid{"LRZIP as a word", padded("LRZIP and then text"), ""},
        Bid{"cpio binary cut short", std::string("\xc7\x71 short"), ""},
        Bid{"7z cut short", std::string("7z\xbc\xaf\x27"), ""},
        Bid{"7z, its start header's CRC wrong",
            padded("7z\xbc\xaf\x27\x1c\0\4\x8d\x9b\xd5\x0e"sv), ""},
        Bid{"LZIP, then text", padded("LZIP is a compressor\n"), ""},
        Bid{"lzip of version 2", padded("LZIP\2\x0c"), ""},
        Bid{"lzip, a dictionary of 2 KiB", padded("LZIP\1\x0b"), ""},
        Bid{"compress, then text", padded("\x1f\x9d text"), ""},
        Bid{"gzip with a reserved flag", padded("\x1f\x8b\x08\x20"), ""},
        Bid{"xz, its flags' CRC wrong",
            padded("\xfd"
                   "7zXZ\0\0\0\xff\x12\xd9\x42"sv),
            ""},
        Bid{"zstd with its reserved bit", padded("\x28\xb5\x2f\xfd\x08"), ""},
        Bid{"lz4 of version 0", padded("\x04\x22\x4d\x18\x24\x40"), ""},
        Bid{"ar word and a line", padded("!<arch>\nand then a line\n"), ""},
        Bid{"tar, its checksum wrong", with_tar("src/a.c", true), ""},
        Bid{"rpm of version 9", padded("\xed\xab\xee\xdb\x09\0\0\0"sv), ""},
        Bid{"xar, then text", padded("xar! is a format\n"), ""},
        Bid{"MZ, then text", padded("MZ is a program's start\n"), ""},
        Bid{".lzma, a dictionary of 5 MiB",
            padded("\x5d\0\0\x50\0\xff\xff\xff\xff\xff\xff\xff\xff\0"sv), ""},
        Bid{".lzma, its coder's first byte not 0",
            padded("\x5d\0\0\x80\0\xff\xff\xff\xff\xff\xff\xff\xff\x01"sv), ""},
        Bid{".lzma, properties past pb 4", padded("\xe1\0\0\x80\0"sv), ""},
        Bid{"] and text", padded("] and then text\n"), ""}));

// The first bidder in the table's order wins where two signatures lie in
// the same bytes.
INSTANTIATE_TEST_SUITE_P(Order, Detect,
                         testing::Values(Bid{"ELF with ustar at 257",
                                             with_tar("\x7f"
                                                      "ELF\2\1\1"),
                                             "elf"},
                                         Bid{"gzip with ustar at 257",
                                             with_tar("\x1f\x8b\x08\0"),
                                             "stream"},
                                         Bid{"ELF of class 3 with ustar at 257",
                                             with_tar("\x7f"
                                                      "ELF\3\1\1"),
                                             "archive"}));

// The memory a stream's decoder will take, told by headers the real
// tools wrote, before any of it is allocated: what the threads' shares
// and the zstd window limit go by.
struct Memory {
    const char *what;
    std::string head;
    uint64_t bytes;
};

void PrintTo(const Memory &m, std::ostream *os)
{
    *os << m.what;
}

class DecoderMemory : public testing::TestWithParam<Memory> {};

TEST_P(DecoderMemory, FromTheHeader)
{
    EXPECT_EQ(dirwarp::tool::unpack::decoder_memory(GetParam().head),
              GetParam().bytes)
        << GetParam().what;
}

const std::string xz_stream = "\xfd\x37\x7a\x58\x5a\0\0\x04\xe6\xd6\xb4\x46"s;

INSTANTIATE_TEST_SUITE_P(
    Headers, DecoderMemory,
    testing::Values(
        Memory{"xz -6", xz_stream + "\x02\x00\x21\x01\x16\0\0\0"s, 8 << 20},
        Memory{"xz -9", xz_stream + "\x02\x00\x21\x01\x1c\0\0\0"s, 64 << 20},
        // Threaded xz writes the sizes: 100000 bytes need no more.
        Memory{"xz -9 -T2 of 100000 bytes",
               xz_stream + "\x04\xc0\x5b\xa0\x8d\x06\x21\x01\x1c\0\0\0"s,
               100000},
        Memory{"xz cut in its block header", xz_stream + "\x02\x00\x21"s, 0},
        Memory{"zstd --ultra -20 from a pipe",
               "\x28\xb5\x2f\xfd\x04\x78\x09\0"s, 32 << 20},
        Memory{"zstd --long=31 from a pipe", "\x28\xb5\x2f\xfd\x04\xa8\x49\0"s,
               uint64_t{1} << 31},
        Memory{"zstd, a single segment of 9 bytes",
               "\x28\xb5\x2f\xfd\x24\x09\x49\0"s, 9},
        Memory{"bzip2 -9", "BZh91AY&SY", 3600000},
        Memory{"gzip", "\x1f\x8b\x08\0\0\0\0\0\0\3"s, 0}));

TEST(ZstdWindow, PastTheBoundOnly)
{
    using dirwarp::tool::unpack::zstd_window;
    using dirwarp::tool::unpack::zstd_window_most;
    EXPECT_LE(zstd_window("\x28\xb5\x2f\xfd\x04\x78\x09\0"s), zstd_window_most);
    EXPECT_GT(zstd_window("\x28\xb5\x2f\xfd\x04\x80\x09\0"s), zstd_window_most);
}

} // namespace
