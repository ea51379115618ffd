// SPDX-License-Identifier: ISC
//
// dwarf_origin.hpp - which compilation unit and which of its attributes
// refer to a string where a path was found in debug sections, as libdw
// reads them.

#ifndef DIRWARP_TOOL_SCAN_UNPACK_ELF_SECTIONS_DWARF_ORIGIN_HPP
#define DIRWARP_TOOL_SCAN_UNPACK_ELF_SECTIONS_DWARF_ORIGIN_HPP

#include "scan/examine/examine.hpp"
#include "scan/unpack/elf/elf_image.hpp"
#include "search/finding.hpp"

#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <gelf.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dirwarp::tool::unpack {

// The debug sections libdw reads above this many bytes in all (expanded)
// are not read for attribution: their findings are reported without a
// unit, after a note saying so, so that a scan stays within its memory
// whatever the file.  libdw holds what it reads of a unit (abbreviations,
// line tables, macros) besides the sections, and the references kept here
// grow with the strings: the budget bounds them all, whatever libelf maps.
constexpr uint64_t attribution_budget = uint64_t{32} << 20;

class DwarfOrigins {
  public:
    // chain names the file, for the note to e that attribution was skipped.
    DwarfOrigins(examine::Examiner &e, const ElfImage &image,
                 const search::Chain &chain);
    DwarfOrigins(const DwarfOrigins &) = delete;
    DwarfOrigins &operator=(const DwarfOrigins &) = delete;
    ~DwarfOrigins();

    // Fills in f's cu, comp_dir, attribute and producer where a unit's
    // name, directory, producer, line table or macros refer to the string
    // that f's hit lies in: the first unit to, with every attribute of it
    // that does.  The units are read when first asked for.
    void name(search::Finding &f);

  private:
    struct Unit {
        std::string name;
        std::string comp_dir;
        std::string producer;
    };
    // A string libdw read, by where it lies in the data libdw holds, and
    // what refers to it.
    struct Ref {
        const char *at;
        uint32_t unit;
        uint8_t what; // an index into the attribute names
    };
    struct Ends {
        void operator()(Dwarf *d) const;
        void operator()(Dwfl *d) const;
    };

    void read();
    // Says, once, that the units are not read for why.
    void skipped(const std::string &why);
    // The object reported to libdwfl, as dwfl_module_; false when it
    // cannot be.
    bool report_object();
    // Expands in place each compressed debug section of elf, read from
    // the image, for libdw.
    void expand_sections(Elf *elf);
    // The image into out, each compressed debug section of elf expanded
    // and appended, its header pointing there; false when it cannot be
    // read.
    bool expanded_copy(Elf *elf, std::vector<char> &out) const;
    void read_unit(Dwarf_Die &cu);
    void add(const char *at, uint8_t what);
    // Where in the data libdw holds a hit at offset of section lies: the
    // first byte of its string, or nothing.
    const char *string_at(const std::string &section, uint64_t offset);
    // The data libdw holds of section, or empty.
    std::string_view section_data(const std::string &section);

    examine::Examiner &e_;
    const ElfImage &image_;
    const search::Chain &chain_;
    bool read_ = false;
    bool skipped_ = false;
    bool relocatable_ = false;
    std::vector<char> copy_;            // an image libdwfl relocates in place
    std::vector<std::string> expanded_; // sections handed to libdw expanded
    ElfPtr elf_;
    std::unique_ptr<Dwfl, Ends> dwfl_;
    Dwfl_Module *dwfl_module_ = nullptr;
    std::unique_ptr<Dwarf, Ends> own_;
    Dwarf *dwarf_ = nullptr;
    std::vector<std::pair<std::string, std::string_view>> sections_;
    std::string last_section_; // where the last hit's string began
    uint64_t last_offset_ = 0;
    const char *last_start_ = nullptr;
    std::vector<Unit> units_;
    std::vector<Ref> refs_;
};

} // namespace dirwarp::tool::unpack

#endif
