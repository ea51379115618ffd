// SPDX-License-Identifier: ISC
//
// unpack_elf.cpp - ELF files a section at a time.  A section's place tells
// the kind of a hit in it; SHF_COMPRESSED sections (zlib through libelf,
// zstd through libzstd, which this libelf does not do) and legacy
// .zdebug_* sections are searched expanded.  libelf needs random access: a
// file is read where it lies, a member held in memory when small and
// spooled to an unlinked temporary file when not.

#include "scan/unpack/unpack_elf.hpp"

#include "scan/unpack/dwarf_origin.hpp"
#include "search/search.hpp"

#include <gelf.h>
#include <libelf.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dirwarp::tool::unpack {

using examine::Examiner;
using search::Chain;
using search::error_text;
using search::Finding;
using search::Kind;
using search::MemorySource;
using search::search;
using search::Sink;
using search::Source;

namespace {

// A member up to this size is held in memory for libelf.
constexpr size_t in_memory = size_t{4} << 20;

struct End {
    void operator()(Elf *elf) const { elf_end(elf); }
};
using ElfPtr = std::unique_ptr<Elf, End>;

std::string elf_failure(const char *what)
{
    const char *why = elf_errmsg(-1);
    return std::string(what) + ": " + (why != nullptr ? why : "bad ELF data");
}

// The bytes of a file from its start, read where they lie.
class Whole final : public Source {
  public:
    Whole(int fd, uint64_t size) : fd_(fd), size_(size) {}
    ssize_t read(char *data, size_t size) override
    {
        if (at_ >= size_)
            return 0;
        for (;;) {
            const ssize_t n =
                pread(fd_, data, std::min<uint64_t>(size, size_ - at_),
                      static_cast<off_t>(at_));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                errno_ = errno;
            else
                at_ += static_cast<uint64_t>(n);
            return n;
        }
    }
    [[nodiscard]] std::string message() const override
    {
        return error_text(errno_);
    }

  private:
    int fd_;
    uint64_t size_;
    uint64_t at_ = 0;
    int errno_ = 0;
};

// The bytes of an ELF file where libelf can reach them at random.
class Random {
  public:
    Random() = default;
    Random(const Random &) = delete;
    Random &operator=(const Random &) = delete;
    ~Random()
    {
        if (spool_ >= 0)
            close(spool_);
    }

    // Reads source to its end; false with message set after a failure.
    bool take(Source &source, std::string &message)
    {
        if (const int fd = source.fd(); fd >= 0) {
            struct stat st {};
            if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
                fd_ = fd;
                size_ = static_cast<uint64_t>(st.st_size);
                return true;
            }
        }
        for (;;) {
            if (bytes_.size() - held_ < 65536)
                bytes_.resize(std::max<size_t>(bytes_.size() * 2, 1 << 16));
            const ssize_t n =
                source.read(bytes_.data() + held_, bytes_.size() - held_);
            if (n < 0) {
                message = source.message();
                return false;
            }
            if (n == 0)
                break;
            held_ += static_cast<size_t>(n);
            if (held_ > in_memory && !spool(message))
                return false;
        }
        if (spool_ >= 0)
            return spool(message);
        size_ = held_;
        return true;
    }

    // The ELF descriptor, or nothing.
    ElfPtr open()
    {
        if (fd_ >= 0)
            return ElfPtr(elf_begin(fd_, ELF_C_READ, nullptr));
        return ElfPtr(elf_memory(bytes_.data(), held_));
    }

    // Searches all the bytes, for a file without sections to go by.
    void search_whole(Examiner &e, const Chain &chain)
    {
        if (fd_ < 0) {
            MemorySource in({bytes_.data(), held_});
            e.search_bytes(in, chain);
            return;
        }
        Whole in(fd_, size_);
        e.search_bytes(in, chain);
    }

    [[nodiscard]] uint64_t size() const { return size_; }

  private:
    // Moves what is held to the spool file, made when first needed.
    bool spool(std::string &message)
    {
        if (spool_ < 0) {
            const char *dir = getenv("TMPDIR");
            spool_ = ::open(dir != nullptr && *dir != '\0' ? dir : "/tmp",
                            O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
            if (spool_ < 0) {
                message =
                    "failed to make a temporary file: " + error_text(errno);
                return false;
            }
            fd_ = spool_;
        }
        for (size_t done = 0; done < held_;) {
            const ssize_t n = pwrite(spool_, bytes_.data() + done, held_ - done,
                                     static_cast<off_t>(size_ + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                message = "failed to write a temporary file: " +
                          error_text(n < 0 ? errno : ENOSPC);
                return false;
            }
            done += static_cast<size_t>(n);
        }
        size_ += held_;
        held_ = 0;
        return true;
    }

    std::vector<char> bytes_;
    size_t held_ = 0;
    uint64_t size_ = 0;
    int fd_ = -1;
    int spool_ = -1;
};

// The strings of DT_RUNPATH and DT_RPATH: offsets into the dynamic string
// section they name.
struct Runpaths {
    size_t strings = 0; // the section index
    std::vector<uint64_t> offsets;
};

Runpaths runpaths(Elf *elf)
{
    Runpaths r;
    for (Elf_Scn *scn = nullptr; (scn = elf_nextscn(elf, scn)) != nullptr;) {
        GElf_Shdr sh;
        if (gelf_getshdr(scn, &sh) == nullptr || sh.sh_type != SHT_DYNAMIC)
            continue;
        Elf_Data *data = elf_getdata(scn, nullptr);
        if (data == nullptr || sh.sh_entsize == 0)
            continue;
        r.strings = sh.sh_link;
        for (size_t i = 0; i < sh.sh_size / sh.sh_entsize; ++i) {
            GElf_Dyn dyn;
            if (gelf_getdyn(data, static_cast<int>(i), &dyn) == nullptr)
                break;
            if (dyn.d_tag == DT_RPATH || dyn.d_tag == DT_RUNPATH)
                r.offsets.push_back(dyn.d_un.d_val);
        }
    }
    return r;
}

Kind section_kind(std::string_view name, const GElf_Shdr &sh)
{
    if (name.starts_with(".debug") || name.starts_with(".zdebug"))
        return Kind::debug_info;
    if (name == ".comment" || name == ".GCC.command.line" ||
        name.starts_with(".note"))
        return Kind::comment;
    if (name == ".symtab" || name == ".strtab" || sh.sh_type == SHT_SYMTAB)
        return Kind::symbol;
    if (name == ".dynstr")
        return Kind::dynstr;
    if ((sh.sh_flags & SHF_ALLOC) != 0)
        return Kind::program_data;
    return Kind::data;
}

// The hits in one section, by offset in it.
class Section final : public Sink {
  public:
    Section(Examiner &e, std::vector<Finding> &out, Finding proto,
            const std::vector<std::pair<uint64_t, uint64_t>> &runpath)
        : e_(e), out_(out), proto_(std::move(proto)), runpath_(runpath)
    {
    }
    void read(std::string_view /*bytes*/) override {}
    void plain(std::string_view bytes) override { offset_ += bytes.size(); }
    void name(std::string_view text) override { name_ = text; }
    void found(std::string_view bytes, size_t element) override
    {
        Finding f = proto_;
        f.offset = offset_;
        f.element = element;
        f.text = name_;
        if (std::any_of(runpath_.begin(), runpath_.end(), [&](const auto &r) {
                return offset_ >= r.first && offset_ < r.second;
            }))
            f.kind = Kind::runpath;
        e_.describe(f);
        out_.push_back(std::move(f));
        offset_ += bytes.size();
    }

  private:
    Examiner &e_;
    std::vector<Finding> &out_;
    Finding proto_;
    const std::vector<std::pair<uint64_t, uint64_t>> &runpath_;
    uint64_t offset_ = 0;
    std::string_view name_;
};

// The bytes of a zstd-compressed section, expanded; false after saying why
// not in message.
bool zstd_section(Elf *elf, Elf_Scn *scn, const GElf_Chdr &chdr, uint64_t limit,
                  std::string &bytes, std::string &message)
{
    Elf_Data *raw = elf_rawdata(scn, nullptr);
    const size_t header = gelf_getclass(elf) == ELFCLASS32 ? sizeof(Elf32_Chdr)
                                                           : sizeof(Elf64_Chdr);
    if (raw == nullptr || raw->d_size < header) {
        message = "compressed section too short";
        return false;
    }
    if (chdr.ch_size > limit) {
        message = "expands past the size limit of " + std::to_string(limit) +
                  " bytes (--max-size)";
        return false;
    }
    bytes.resize(chdr.ch_size);
    const size_t n = ZSTD_decompress(
        bytes.data(), bytes.size(),
        static_cast<const char *>(raw->d_buf) + header, raw->d_size - header);
    if (ZSTD_isError(n) != 0U || n != chdr.ch_size) {
        message = std::string("bad zstd data: ") +
                  (ZSTD_isError(n) != 0U ? ZSTD_getErrorName(n) : "wrong size");
        return false;
    }
    return true;
}

// The bytes of a section as they are searched, expanded where compressed;
// false after saying why not.
bool section_bytes(Elf *elf, Elf_Scn *scn, std::string_view name,
                   const GElf_Shdr &sh, uint64_t limit, std::string &held,
                   std::string_view &bytes, std::string &message)
{
    bool expanded = false;
    if ((sh.sh_flags & SHF_COMPRESSED) != 0) {
        GElf_Chdr chdr;
        if (gelf_getchdr(scn, &chdr) == nullptr) {
            message = elf_failure("bad compression header");
            return false;
        }
        if (chdr.ch_type == 2) { // ELFCOMPRESS_ZSTD
            if (!zstd_section(elf, scn, chdr, limit, held, message))
                return false;
            bytes = held;
            return true;
        }
        if (chdr.ch_type != ELFCOMPRESS_ZLIB) {
            message = "unsupported compression " + std::to_string(chdr.ch_type);
            return false;
        }
        if (chdr.ch_size > limit) {
            message = "expands past the size limit of " +
                      std::to_string(limit) + " bytes (--max-size)";
            return false;
        }
        if (elf_compress(scn, 0, 0) < 0) {
            message = elf_failure("failed to expand");
            return false;
        }
        expanded = true;
    } else if (name.starts_with(".zdebug")) {
        Elf_Data *raw = elf_rawdata(scn, nullptr);
        if (raw != nullptr && raw->d_size >= 12 &&
            memcmp(raw->d_buf, "ZLIB", 4) == 0) {
            uint64_t size = 0;
            for (int i = 4; i < 12; ++i)
                size = size << 8 |
                       static_cast<const unsigned char *>(raw->d_buf)[i];
            if (size > limit) {
                message = "expands past the size limit of " +
                          std::to_string(limit) + " bytes (--max-size)";
                return false;
            }
            if (elf_compress_gnu(scn, 0, 0) < 0) {
                message = elf_failure("failed to expand");
                return false;
            }
            expanded = true;
        }
    }
    // elf_compress leaves the expanded bytes as the section's data; the
    // others are searched as they lie in the file, never converted.
    Elf_Data *data =
        expanded ? elf_getdata(scn, nullptr) : elf_rawdata(scn, nullptr);
    if (data == nullptr) {
        message = elf_failure("failed to read");
        return false;
    }
    bytes = {static_cast<const char *>(data->d_buf), data->d_size};
    return true;
}

// Whether the section headers and every section's bytes lie within the
// file; a truncated file is an error, not sections quietly missing.
bool within(Elf *elf, uint64_t size, std::string &message)
{
    GElf_Ehdr eh;
    if (gelf_getehdr(elf, &eh) == nullptr) {
        message = elf_failure("bad ELF header");
        return false;
    }
    // The header's own count first: libelf takes headers it cannot read
    // for none at all.  A count of 0 with headers means the first one
    // holds it.
    const uint64_t count = std::max<uint64_t>(eh.e_shnum, 1);
    if (eh.e_shoff != 0 &&
        (eh.e_shoff > size ||
         (size - eh.e_shoff) / std::max<uint64_t>(eh.e_shentsize, 1) < count)) {
        message = "section headers past the end of the file";
        return false;
    }
    size_t sections = 0;
    if (elf_getshdrnum(elf, &sections) != 0) {
        message = elf_failure("bad section headers");
        return false;
    }
    for (Elf_Scn *scn = nullptr; (scn = elf_nextscn(elf, scn)) != nullptr;) {
        GElf_Shdr sh;
        if (gelf_getshdr(scn, &sh) == nullptr) {
            message = elf_failure("bad section header");
            return false;
        }
        if (sh.sh_type != SHT_NOBITS &&
            (sh.sh_offset > size || sh.sh_size > size - sh.sh_offset)) {
            message = "section " + std::to_string(elf_ndxscn(scn)) +
                      " past the end of the file";
            return false;
        }
    }
    return true;
}

} // namespace

void examine_elf(Examiner &e, Source &source, Chain &chain)
{
    Random file;
    std::string message;
    if (!file.take(source, message)) {
        e.error(chain, message);
        return;
    }
    const ElfPtr elf = file.open();
    if (!elf || elf_kind(elf.get()) != ELF_K_ELF) {
        e.error(chain, elf_failure("not an ELF file"));
        return;
    }
    size_t names = 0;
    if (!within(elf.get(), file.size(), message) ||
        elf_getshdrstrndx(elf.get(), &names) != 0) {
        e.error(chain,
                message.empty() ? elf_failure("bad section names") : message);
        return;
    }
    // Without section headers (stripped to the bone, or a core file)
    // nothing tells the parts apart: all the bytes are searched.
    if (size_t sections = 0;
        elf_getshdrnum(elf.get(), &sections) == 0 && sections == 0) {
        file.search_whole(e, chain);
        return;
    }
    const Runpaths rp = runpaths(elf.get());
    std::vector<Finding> found;
    std::string held;
    for (Elf_Scn *scn = nullptr;
         (scn = elf_nextscn(elf.get(), scn)) != nullptr;) {
        GElf_Shdr sh;
        if (gelf_getshdr(scn, &sh) == nullptr || sh.sh_type == SHT_NOBITS ||
            sh.sh_type == SHT_NULL)
            continue;
        const char *n = elf_strptr(elf.get(), names, sh.sh_name);
        const std::string name =
            n != nullptr ? n : "#" + std::to_string(elf_ndxscn(scn));
        std::string_view bytes;
        if (!section_bytes(elf.get(), scn, name, sh, e.limits().size, held,
                           bytes, message)) {
            std::string what = name;
            what += ": ";
            what += message;
            e.error(chain, std::move(what));
            continue;
        }
        std::vector<std::pair<uint64_t, uint64_t>> runpath;
        if (elf_ndxscn(scn) == rp.strings)
            for (const uint64_t at : rp.offsets)
                if (at < bytes.size())
                    runpath.emplace_back(
                        at, at + strnlen(bytes.data() + at, bytes.size() - at));
        Finding proto;
        proto.path = chain;
        proto.section = name;
        proto.kind = section_kind(name, sh);
        Section sink(e, found, std::move(proto), runpath);
        MemorySource in(bytes);
        (void)search(in, *e.sought().keys, sink, e.buffer());
    }
    if (std::any_of(found.begin(), found.end(), [](const Finding &f) {
            return f.kind == Kind::debug_info;
        }))
        name_origins(elf.get(), found);
    for (Finding &f : found)
        e.finding(std::move(f));
}

} // namespace dirwarp::tool::unpack
