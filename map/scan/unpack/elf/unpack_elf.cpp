// SPDX-License-Identifier: ISC
//
// unpack_elf.cpp - ELF files a section at a time, then the bytes that no
// section holds.  A section's place tells the kind of a hit in it, and a
// compressed one is searched as it expands, in blocks; the hits in debug
// sections are given the compilation unit that holds them.  Each finding
// is handed on as it is found: a section of millions of hits holds none.

#include "scan/unpack/elf/unpack_elf.hpp"

#include "scan/unpack/elf/elf_bounds.hpp"
#include "scan/unpack/elf/elf_handle.hpp"
#include "scan/unpack/elf/elf_image.hpp"
#include "scan/unpack/elf/sections/dwarf_origin.hpp"
#include "scan/unpack/elf/sections/producer.hpp"
#include "scan/unpack/elf/sections/runpaths.hpp"
#include "scan/unpack/elf/sections/section_bytes.hpp"
#include "scan/unpack/elf/sections/section_kind.hpp"
#include "search/search.hpp"

#include "common/text/file_name.hpp"

#include <gelf.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dirwarp::tool::unpack {

using examine::Examiner;
using search::Chain;
using search::Finding;
using search::Kind;
using search::search;
using search::Sink;
using search::Source;

namespace {

// The hits in one section, or in bytes outside all of them, by offset
// from base.
class Section final : public Sink {
  public:
    Section(Examiner &e, Finding proto, uint64_t base, const Ranges &runpath,
            FileProducer &producer, DwarfOrigins &origins)
        : e_(e), proto_(std::move(proto)), runpath_(runpath),
          producer_(producer), origins_(origins), offset_(base)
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
        f.producer = producer_.get();
        if (f.kind == Kind::debug_info)
            origins_.name(f);
        e_.describe(f);
        e_.finding(std::move(f));
        offset_ += bytes.size();
    }

  private:
    Examiner &e_;
    Finding proto_;
    const Ranges &runpath_;
    FileProducer &producer_;
    DwarfOrigins &origins_;
    uint64_t offset_;
    std::string_view name_;
};

// The name of section scn, quoted where shown: a name is whatever bytes
// the file holds, and a line break in it would forge a line of the report.
std::string section_name(Elf *elf, size_t names, Elf_Scn *scn,
                         const GElf_Shdr &sh)
{
    const char *n = elf_strptr(elf, names, sh.sh_name);
    return n != nullptr ? n : "#" + std::to_string(elf_ndxscn(scn));
}

// The bytes of the file that no section with bytes holds, in order: the
// headers, gaps for alignment, NOBITS and NULL sections' ranges, data
// appended after the last section or the section headers.
Ranges outside_sections(Elf *elf, uint64_t size)
{
    Ranges held;
    for (Elf_Scn *scn = nullptr; (scn = elf_nextscn(elf, scn)) != nullptr;) {
        GElf_Shdr sh;
        if (gelf_getshdr(scn, &sh) != nullptr && sh.sh_type != SHT_NOBITS &&
            sh.sh_type != SHT_NULL && sh.sh_size > 0)
            held.emplace_back(sh.sh_offset, sh.sh_offset + sh.sh_size);
    }
    std::sort(held.begin(), held.end());
    Ranges gaps;
    uint64_t at = 0;
    for (const auto &[from, to] : held) {
        if (from > at)
            gaps.emplace_back(at, from);
        at = std::max(at, to);
    }
    if (at < size)
        gaps.emplace_back(at, size);
    return gaps;
}

class ElfFile {
  public:
    ElfFile(Examiner &e, Chain &chain, ElfImage &image, Elf *elf, size_t names)
        : e_(e), chain_(chain), image_(image), elf_(elf),
          producer_(elf, names, image), origins_(e, image, chain)
    {
    }

    void section(Elf_Scn *scn, size_t names, const GElf_Ehdr &eh,
                 const Runpaths &rp);
    void outside();

  private:
    // Searches source with proto the findings' pattern, their offsets
    // from base; false when it failed, after the findings before.
    bool search_in(Source &source, Finding proto, uint64_t base,
                   const Ranges &runpath);
    // Searches source, bytes of the section name or none; a failure is
    // an error after the findings before.
    void searched(Source &source, Finding proto, uint64_t base,
                  const Ranges &runpath, const std::string &name);
    void failed(const std::string &name, const std::string &message);
    // Searches the bytes of section name as they lie, as data, after a
    // note saying why they could not be expanded.
    void as_stored(const GElf_Shdr &sh, const std::string &name,
                   const Ranges &runpath, const std::string &why);

    Examiner &e_;
    Chain &chain_;
    ElfImage &image_;
    Elf *elf_;
    FileProducer producer_;
    DwarfOrigins origins_;
    // The bytes after a compressed section's stream, searched with those
    // outside every section.
    Ranges after_streams_;
};

void ElfFile::failed(const std::string &name, const std::string &message)
{
    if (name.empty()) {
        e_.error(chain_, message);
        return;
    }
    e_.error(chain_, shown_name(name) + ": " + message);
}

bool ElfFile::search_in(Source &source, Finding proto, uint64_t base,
                        const Ranges &runpath)
{
    proto.path = chain_;
    Section sink(e_, std::move(proto), base, runpath, producer_, origins_);
    return search(source, *e_.sought().keys, sink, e_.buffer());
}

void ElfFile::searched(Source &source, Finding proto, uint64_t base,
                       const Ranges &runpath, const std::string &name)
{
    if (!search_in(source, std::move(proto), base, runpath))
        failed(name, source.message());
}

void ElfFile::as_stored(const GElf_Shdr &sh, const std::string &name,
                        const Ranges &runpath, const std::string &why)
{
    e_.note(chain_, shown_name(name) + ": not read as GCC's LTO data (" + why +
                        "), searched as data");
    ImageRange raw(image_, sh.sh_offset, sh.sh_size);
    Finding proto;
    proto.section = name;
    proto.kind = Kind::data;
    searched(raw, std::move(proto), 0, runpath, name);
}

void ElfFile::section(Elf_Scn *scn, size_t names, const GElf_Ehdr &eh,
                      const Runpaths &rp)
{
    GElf_Shdr sh;
    if (gelf_getshdr(scn, &sh) == nullptr || sh.sh_type == SHT_NOBITS ||
        sh.sh_type == SHT_NULL)
        return;
    const std::string name = section_name(elf_, names, scn, sh);
    Stored how;
    std::string message;
    if (!stored(image_, eh, sh, name, how, message)) {
        failed(name, message);
        return;
    }
    SectionBytes bytes(image_, how, e_.limits().size);
    Finding proto;
    proto.section = name;
    proto.kind = section_kind(name, sh);
    const Ranges runpath = rp.in(elf_ndxscn(scn), image_, sh);
    if (search_in(bytes.source(), std::move(proto), 0, runpath)) {
        if (const auto rest = bytes.after())
            after_streams_.push_back(*rest);
    } else if (lto_guess_failed(how, bytes.undecodable())) {
        as_stored(sh, name, runpath, bytes.source().message());
    } else {
        failed(name, bytes.source().message());
    }
}

void ElfFile::outside()
{
    const Ranges none;
    Ranges unread = outside_sections(elf_, image_.size());
    unread.insert(unread.end(), after_streams_.begin(), after_streams_.end());
    std::sort(unread.begin(), unread.end());
    for (const auto &[from, to] : unread) {
        ImageRange bytes(image_, from, to - from);
        Finding proto;
        proto.kind = Kind::data;
        searched(bytes, std::move(proto), from, none, "");
    }
}

} // namespace

void examine_elf(Examiner &e, Source &source, Chain &chain)
{
    ElfImage file;
    std::string message;
    if (!file.take(source, message) || !headers_bounded(file, message)) {
        e.error(chain, message);
        return;
    }
    const ElfPtr elf = file.open();
    if (!elf || elf_kind(elf.get()) != ELF_K_ELF) {
        e.error(chain, elf_failure("not an ELF file"));
        return;
    }
    size_t names = 0;
    GElf_Ehdr eh;
    if (!within_file(elf.get(), file.size(), message) ||
        elf_getshdrstrndx(elf.get(), &names) != 0 ||
        gelf_getehdr(elf.get(), &eh) == nullptr) {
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
    const Runpaths rp = runpaths(elf.get(), file);
    ElfFile f(e, chain, file, elf.get(), names);
    for (Elf_Scn *scn = nullptr;
         (scn = elf_nextscn(elf.get(), scn)) != nullptr;)
        f.section(scn, names, eh, rp);
    f.outside();
}

} // namespace dirwarp::tool::unpack
