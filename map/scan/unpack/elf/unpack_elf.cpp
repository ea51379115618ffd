// SPDX-License-Identifier: ISC
//
// unpack_elf.cpp - ELF files a section at a time.  A section's place tells
// the kind of a hit in it, and a compressed one is searched expanded; the
// hits in debug sections are given the compilation unit that holds them.

#include "scan/unpack/elf/unpack_elf.hpp"

#include "scan/unpack/elf/elf_bounds.hpp"
#include "scan/unpack/elf/elf_handle.hpp"
#include "scan/unpack/elf/elf_image.hpp"
#include "scan/unpack/elf/sections/dwarf_origin.hpp"
#include "scan/unpack/elf/sections/runpaths.hpp"
#include "scan/unpack/elf/sections/section_bytes.hpp"
#include "scan/unpack/elf/sections/section_kind.hpp"
#include "search/search.hpp"

#include "common/text/file_name.hpp"

#include <gelf.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace dirwarp::tool::unpack {

using examine::Examiner;
using search::Chain;
using search::Finding;
using search::Kind;
using search::MemorySource;
using search::search;
using search::Sink;
using search::Source;

namespace {

// The hits in one section, by offset in it.
class Section final : public Sink {
  public:
    Section(Examiner &e, std::vector<Finding> &out, Finding proto,
            const Ranges &runpath)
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
    const Ranges &runpath_;
    uint64_t offset_ = 0;
    std::string_view name_;
};

} // namespace

void examine_elf(Examiner &e, Source &source, Chain &chain)
{
    ElfImage file;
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
    if (!within_file(elf.get(), file.size(), message) ||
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
            // A name is whatever bytes the file holds: a line break in it
            // would forge a line of the report.
            std::string what = shown_name(name);
            what += ": ";
            what += message;
            e.error(chain, std::move(what));
            continue;
        }
        const Ranges runpath = rp.in(elf_ndxscn(scn), bytes);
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
