// SPDX-License-Identifier: ISC
//
// dwarf_origin.cpp - the strings each compilation unit refers to, found by
// where they lie in the data libdw reads, so that a hit is given what
// refers to its very string and not to another one holding the same text.
// Only read when a debug section has a hit, the search of the section
// bytes being the cheap part.  A relocatable object's references are
// relocated by libdwfl first: unrelocated, they all point at offset 0.

#include "scan/unpack/elf/sections/dwarf_origin.hpp"

#include "scan/unpack/elf/sections/section_bytes.hpp"

#include <dwarf.h>
#include <gelf.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include <unistd.h>

namespace dirwarp::tool::unpack {

using search::Finding;

namespace {

enum What : uint8_t {
    unit_name,
    comp_dir,
    producer,
    line_directory,
    line_file,
    macro,
};

constexpr std::array<std::string_view, 6> what_names{
    "DW_AT_name",           "DW_AT_comp_dir",  "DW_AT_producer",
    "line-table directory", "line-table file", "macro"};

// So many references are kept at most: a hostile file could hold a line
// table of millions of names.
constexpr size_t most_refs = size_t{1} << 20;

// The longest string looked back through for its first byte: a path, or
// a producer's switches.
constexpr size_t longest_string = size_t{1} << 13;

// libdwfl looks for no separate debug file: only what the image holds is
// read, never a file elsewhere on the system.
int no_debuginfo(Dwfl_Module * /*mod*/, void ** /*userdata*/,
                 const char * /*modname*/, Dwarf_Addr /*base*/,
                 const char * /*file_name*/, const char * /*debuglink*/,
                 GElf_Word /*crc*/, char ** /*debuginfo_file_name*/)
{
    return -1;
}

const Dwfl_Callbacks offline{
    .find_elf = nullptr,
    .find_debuginfo = no_debuginfo,
    .section_address = dwfl_offline_section_address,
    .debuginfo_path = nullptr,
};

const char *attribute_string(Dwarf_Die &die, unsigned int name)
{
    Dwarf_Attribute a;
    return dwarf_attr(&die, name, &a) != nullptr ? dwarf_formstring(&a)
                                                 : nullptr;
}

// The bytes of the debug sections of elf that libdw would read, expanded:
// what they claim, or as they lie.
uint64_t debug_size(Elf *elf, const ElfImage &image)
{
    GElf_Ehdr eh;
    size_t names = 0;
    if (gelf_getehdr(elf, &eh) == nullptr ||
        elf_getshdrstrndx(elf, &names) != 0)
        return UINT64_MAX;
    uint64_t total = 0;
    for (Elf_Scn *scn = nullptr; (scn = elf_nextscn(elf, scn)) != nullptr;) {
        GElf_Shdr sh;
        if (gelf_getshdr(scn, &sh) == nullptr || sh.sh_type == SHT_NOBITS)
            continue;
        const char *n = elf_strptr(elf, names, sh.sh_name);
        const std::string_view name = n != nullptr ? n : "";
        if (!name.starts_with(".debug") && !name.starts_with(".zdebug"))
            continue;
        Stored how;
        std::string message;
        if (!stored(image, eh, sh, name, how, message))
            continue;
        total += std::min<uint64_t>(how.claimed.value_or(sh.sh_size),
                                    UINT64_MAX / 4);
    }
    return total;
}

// Why the units were not read: what passed the budget.
//   "they hold 40 bytes" => "they hold 40 bytes, past the 33554432 read
//   to attribute a finding"
std::string past_budget(const std::string &what)
{
    return what + ", past the " + std::to_string(attribution_budget) +
           " read to attribute a finding";
}

// The bytes of source to its end, appended to out; false after a failed
// read.
bool read_all(search::Source &source, std::string &out)
{
    std::array<char, 65536> block{};
    for (;;) {
        const ssize_t n = source.read(block.data(), block.size());
        if (n <= 0)
            return n == 0;
        out.append(block.data(), static_cast<size_t>(n));
    }
}

} // namespace

void DwarfOrigins::expand_sections(Elf *elf)
{
    // This libelf expands zlib, not zstd, and trusts the size a header
    // claims: each compressed debug section is expanded here, its size
    // proved by its bytes, and handed to libdw as if it lay so in the
    // file.
    GElf_Ehdr eh;
    size_t names = 0;
    if (gelf_getehdr(elf, &eh) == nullptr ||
        elf_getshdrstrndx(elf, &names) != 0)
        return;
    for (Elf_Scn *scn = nullptr; (scn = elf_nextscn(elf, scn)) != nullptr;) {
        GElf_Shdr sh;
        if (gelf_getshdr(scn, &sh) == nullptr ||
            (sh.sh_flags & SHF_COMPRESSED) == 0)
            continue;
        const char *n = elf_strptr(elf, names, sh.sh_name);
        Stored how;
        std::string message;
        if (n == nullptr || !std::string_view(n).starts_with(".debug") ||
            !stored(image_, eh, sh, n, how, message))
            continue;
        SectionBytes bytes(image_, how, attribution_budget);
        std::string &out = expanded_.emplace_back();
        Elf_Data *data = elf_getdata(scn, nullptr);
        if (!read_all(bytes.source(), out) || data == nullptr)
            continue;
        sh.sh_flags &= ~static_cast<GElf_Xword>(SHF_COMPRESSED);
        sh.sh_size = out.size();
        if (gelf_update_shdr(scn, &sh) == 0)
            continue;
        data->d_buf = out.data();
        data->d_size = out.size();
        data->d_type = ELF_T_BYTE;
        data->d_align = 1;
    }
}

bool DwarfOrigins::expanded_copy(Elf *elf, std::vector<char> &out) const
{
    GElf_Ehdr eh;
    size_t names = 0;
    if (gelf_getehdr(elf, &eh) == nullptr ||
        elf_getshdrstrndx(elf, &names) != 0)
        return false;
    out.resize(static_cast<size_t>(image_.size()));
    for (size_t at = 0; at < out.size();) {
        const ssize_t n = image_.read_at(at, out.data() + at, out.size() - at);
        if (n <= 0)
            return false;
        at += static_cast<size_t>(n);
    }
    const bool wide = eh.e_ident[EI_CLASS] == ELFCLASS64;
    const bool msb = eh.e_ident[EI_DATA] == ELFDATA2MSB;
    const size_t word = wide ? 8 : 4;
    const auto put = [&](uint64_t at, uint64_t value) {
        for (size_t i = 0; i < word; ++i)
            out[at + (msb ? word - 1 - i : i)] =
                static_cast<char>(value >> (8 * i) & 0xff);
    };
    for (Elf_Scn *scn = nullptr; (scn = elf_nextscn(elf, scn)) != nullptr;) {
        GElf_Shdr sh;
        if (gelf_getshdr(scn, &sh) == nullptr ||
            (sh.sh_flags & SHF_COMPRESSED) == 0)
            continue;
        const char *n = elf_strptr(elf, names, sh.sh_name);
        Stored how;
        std::string message;
        std::string bytes;
        const uint64_t header =
            eh.e_shoff + uint64_t{elf_ndxscn(scn)} * eh.e_shentsize;
        if (n == nullptr || !std::string_view(n).starts_with(".debug") ||
            !stored(image_, eh, sh, n, how, message) ||
            header + (wide ? 40 : 24) > image_.size())
            continue;
        SectionBytes expanded(image_, how, attribution_budget);
        if (!read_all(expanded.source(), bytes) ||
            out.size() + bytes.size() > 2 * attribution_budget)
            continue;
        // Elf64_Shdr: flags at 8, offset at 24, size at 32; Elf32_Shdr:
        // at 8, 16 and 20.
        out.resize((out.size() + 7) / 8 * 8);
        put(header + 8, sh.sh_flags & ~static_cast<GElf_Xword>(SHF_COMPRESSED));
        put(header + (wide ? 24 : 16), out.size());
        put(header + (wide ? 32 : 20), bytes.size());
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return true;
}

bool DwarfOrigins::report_object()
{
    // libdwfl relocates an object as it opens it, before a section could
    // be expanded for it: where one is compressed it is given a copy in
    // which each lies expanded, which an object small enough allows; else
    // the object as it is, in memory or in its file, mapped privately.
    bool compressed = false;
    for (Elf_Scn *scn = nullptr;
         (scn = elf_nextscn(elf_.get(), scn)) != nullptr;) {
        GElf_Shdr sh;
        if (gelf_getshdr(scn, &sh) != nullptr &&
            (sh.sh_flags & SHF_COMPRESSED) != 0)
            compressed = true;
    }
    int fd = -1;
    if (compressed) {
        std::vector<char> rebuilt;
        if (image_.size() > attribution_budget) {
            skipped(past_budget("a compressed object of " +
                                std::to_string(image_.size()) + " bytes"));
            return false;
        }
        if (!expanded_copy(elf_.get(), rebuilt))
            return false;
        elf_.reset();
        copy_ = std::move(rebuilt);
    } else if (image_.fd() >= 0) {
        // libdwfl ends the descriptor it is given with itself.
        fd = dup(image_.fd());
        if (fd < 0)
            return false;
    } else {
        elf_.reset(); // copy_ is the image, relocated in place
    }
    dwfl_.reset(dwfl_begin(&offline));
    if (!dwfl_) {
        if (fd >= 0)
            close(fd);
        return false;
    }
    dwfl_report_begin(dwfl_.get());
    dwfl_module_ = fd >= 0
                       ? dwfl_report_offline(dwfl_.get(), "", "", fd)
                       : dwfl_report_offline_memory(dwfl_.get(), "", "",
                                                    copy_.data(), copy_.size());
    dwfl_report_end(dwfl_.get(), nullptr, nullptr);
    return dwfl_module_ != nullptr;
}

void DwarfOrigins::Ends::operator()(Dwarf *d) const
{
    dwarf_end(d);
}

void DwarfOrigins::Ends::operator()(Dwfl *d) const
{
    dwfl_end(d);
}

DwarfOrigins::DwarfOrigins(examine::Examiner &e, const ElfImage &image,
                           const search::Chain &chain)
    : e_(e), image_(image), chain_(chain)
{
}

void DwarfOrigins::skipped(const std::string &why)
{
    if (skipped_)
        return;
    skipped_ = true;
    e_.note(chain_, "debug sections not read for their units (" + why +
                        "): their findings are shown without one");
}

DwarfOrigins::~DwarfOrigins() = default;

void DwarfOrigins::read()
{
    // libelf writes into the image it reads when it expands a section
    // (the section header's flags): an image in memory is copied, a file
    // mapped privately.
    if (image_.fd() < 0) {
        copy_.assign(image_.bytes().begin(), image_.bytes().end());
        elf_.reset(elf_memory(copy_.data(), copy_.size()));
    } else {
        elf_.reset(elf_begin(image_.fd(), ELF_C_READ_MMAP_PRIVATE, nullptr));
    }
    GElf_Ehdr eh;
    if (!elf_ || gelf_getehdr(elf_.get(), &eh) == nullptr)
        return;
    if (const uint64_t size = debug_size(elf_.get(), image_);
        size > attribution_budget) {
        skipped(past_budget("they hold " + std::to_string(size) + " bytes"));
        return;
    }
    relocatable_ = eh.e_type == ET_REL;
    if (relocatable_) {
        if (!report_object())
            return;
        Dwarf_Addr bias = 0;
        dwarf_ = dwfl_module_getdwarf(dwfl_module_, &bias);
    } else {
        expand_sections(elf_.get());
        own_.reset(dwarf_begin_elf(elf_.get(), DWARF_C_READ, nullptr));
        dwarf_ = own_.get();
    }
    if (dwarf_ == nullptr)
        return;
    Dwarf_Off offset = 0;
    Dwarf_Off next = 0;
    size_t header = 0;
    while (dwarf_nextcu(dwarf_, offset, &next, &header, nullptr, nullptr,
                        nullptr) == 0) {
        Dwarf_Die cu;
        if (dwarf_offdie(dwarf_, offset + header, &cu) != nullptr)
            read_unit(cu);
        offset = next;
    }
    // In the order of units, for each string: the first unit that refers
    // to it comes first.
    std::stable_sort(refs_.begin(), refs_.end(),
                     [](const Ref &a, const Ref &b) { return a.at < b.at; });
}

void DwarfOrigins::add(const char *at, uint8_t what)
{
    if (at != nullptr && refs_.size() < most_refs)
        refs_.push_back({at, static_cast<uint32_t>(units_.size() - 1), what});
}

void DwarfOrigins::read_unit(Dwarf_Die &cu)
{
    const auto text = [](const char *s) { return s != nullptr ? s : ""; };
    units_.push_back({text(attribute_string(cu, DW_AT_name)),
                      text(attribute_string(cu, DW_AT_comp_dir)),
                      text(attribute_string(cu, DW_AT_producer))});
    add(attribute_string(cu, DW_AT_name), unit_name);
    add(attribute_string(cu, DW_AT_comp_dir), comp_dir);
    add(attribute_string(cu, DW_AT_producer), producer);
    Dwarf_Files *files = nullptr;
    size_t count = 0;
    if (dwarf_getsrcfiles(&cu, &files, &count) == 0) {
        const char *const *dirs = nullptr;
        size_t ndirs = 0;
        if (dwarf_getsrcdirs(files, &dirs, &ndirs) == 0)
            for (size_t i = 0; i < ndirs; ++i)
                add(dirs[i], line_directory);
        for (size_t i = 0; i < count; ++i)
            add(dwarf_filesrc(files, i, nullptr, nullptr), line_file);
    }
    // GCC puts groups of definitions in units of their own that the
    // unit's list imports: those are read too, each once.
    std::vector<Dwarf_Off> imports;
    struct Walk {
        DwarfOrigins *self;
        std::vector<Dwarf_Off> &imports;
    } walk{this, imports};
    const auto each = [](Dwarf_Macro *m, void *arg) -> int {
        auto &w = *static_cast<Walk *>(arg);
        unsigned int opcode = 0;
        Dwarf_Word number = 0;
        const char *s = nullptr;
        if (dwarf_macro_opcode(m, &opcode) != 0)
            return DWARF_CB_OK;
        if (opcode == DW_MACRO_import) {
            if (dwarf_macro_param1(m, &number) == 0 &&
                std::find(w.imports.begin(), w.imports.end(), number) ==
                    w.imports.end() &&
                w.imports.size() < 4096)
                w.imports.push_back(number);
            return DWARF_CB_OK;
        }
        // The second operand is a number for the opcodes that open a
        // file, a string for those that define or undefine.
        if (dwarf_macro_param2(m, &number, &s) == 0)
            w.self->add(s, macro);
        return DWARF_CB_OK;
    };
    // each never stops a walk: one call goes to the end.
    (void)dwarf_getmacros(&cu, each, &walk, DWARF_GETMACROS_START);
    // In an object, an imported unit lies in a section of its own group,
    // which libdw does not tell apart from the unit's: not followed.
    if (!relocatable_)
        // An imported unit may import more: the list grows as it is read.
        for (size_t next = 0; next < imports.size();)
            (void)dwarf_getmacros_off(dwarf_, imports[next++], each, &walk,
                                      DWARF_GETMACROS_START);
}

std::string_view DwarfOrigins::section_data(const std::string &section)
{
    const auto known =
        std::find_if(sections_.begin(), sections_.end(),
                     [&](const auto &s) { return s.first == section; });
    if (known != sections_.end())
        return known->second;
    std::string_view bytes;
    Elf *elf = dwarf_getelf(dwarf_);
    size_t names = 0;
    if (elf != nullptr && elf_getshdrstrndx(elf, &names) == 0)
        for (Elf_Scn *scn = nullptr;
             (scn = elf_nextscn(elf, scn)) != nullptr;) {
            GElf_Shdr sh;
            const char *n = gelf_getshdr(scn, &sh) != nullptr
                                ? elf_strptr(elf, names, sh.sh_name)
                                : nullptr;
            if (n == nullptr || section != n)
                continue;
            // Read by libdw already, expanded where it was compressed
            // (which clears the flag); one still compressed it could not
            // read.
            Elf_Data *data = (sh.sh_flags & SHF_COMPRESSED) != 0
                                 ? nullptr
                                 : elf_getdata(scn, nullptr);
            if (data != nullptr && data->d_buf != nullptr &&
                !(data->d_size >= 4 && memcmp(data->d_buf, "ZLIB", 4) == 0))
                bytes = {static_cast<const char *>(data->d_buf), data->d_size};
            break;
        }
    sections_.emplace_back(section, bytes);
    return bytes;
}

const char *DwarfOrigins::string_at(const std::string &section, uint64_t offset)
{
    const std::string_view data = section_data(section);
    if (offset >= data.size())
        return nullptr;
    // The next hit is most often in the same string as the one before,
    // or after it: a string of many hits is looked back through once.
    if (section == last_section_ && offset >= last_offset_ &&
        memchr(data.data() + last_offset_, '\0', offset - last_offset_) ==
            nullptr) {
        last_offset_ = offset;
        return last_start_;
    }
    const char *at = data.data() + offset;
    const size_t back = std::min<uint64_t>(offset, longest_string);
    for (size_t i = 0; i < back && at[-1] != '\0'; ++i)
        --at;
    last_section_ = section;
    last_offset_ = offset;
    last_start_ = at;
    return at;
}

void DwarfOrigins::name(Finding &f)
{
    if (!read_) {
        read_ = true;
        read();
    }
    if (dwarf_ == nullptr)
        return;
    const char *at = string_at(f.section, f.offset);
    if (at == nullptr)
        return;
    auto ref =
        std::lower_bound(refs_.begin(), refs_.end(), at,
                         [](const Ref &r, const char *p) { return r.at < p; });
    if (ref == refs_.end() || ref->at != at)
        return;
    const Unit &u = units_[ref->unit];
    f.cu = u.name;
    f.comp_dir = u.comp_dir;
    if (const auto p = search::producer_of(u.producer);
        p != search::Producer::unknown)
        f.producer = p;
    const uint32_t unit = ref->unit;
    uint32_t seen = 0;
    for (; ref != refs_.end() && ref->at == at; ++ref) {
        if (ref->unit != unit || (seen & (1U << ref->what)) != 0)
            continue;
        seen |= 1U << ref->what;
        if (!f.attribute.empty())
            f.attribute += ", ";
        f.attribute += what_names.at(ref->what);
        if (ref->what == macro)
            f.macro = true;
    }
}

} // namespace dirwarp::tool::unpack
