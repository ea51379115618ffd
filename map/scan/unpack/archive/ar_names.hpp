// SPDX-License-Identifier: ISC
//
// ar_names.hpp - the long names of an ar archive bounded before libarchive
// reads them: its reader holds a GNU name table ("//") or a BSD name
// ("#1/N") whole, so a table of zeros a few kilobytes once compressed
// would take its claimed size in memory, three times over.

#ifndef DIRWARP_TOOL_SCAN_UNPACK_ARCHIVE_AR_NAMES_HPP
#define DIRWARP_TOOL_SCAN_UNPACK_ARCHIVE_AR_NAMES_HPP

#include "scan/unpack/archive/streams/header_watch.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace dirwarp::tool::unpack {

// The most of an ar archive's names scan lets libarchive hold: static
// libraries of thousands of objects have tables of a few hundred
// kilobytes.
constexpr uint64_t ar_names_most = uint64_t{4} << 20;

// The bytes of inner handed on unchanged, each member header of the ar
// archive they begin with read as it passes: a name table or a name past
// ar_names_most fails the read that reaches its header, saying so.  What
// is no ar archive, or no header where one is due, ends the watch.
class ArNames final : public HeaderWatch {
  public:
    explicit ArNames(search::Source &inner) : HeaderWatch(inner) {}

  private:
    // How many of the n bytes at data may be handed on.
    size_t watch(const char *data, size_t n) override;
    [[nodiscard]] bool watching() const override { return !off_; }
    // Takes the header held once it is whole.
    void header_read();

    bool off_ = false;
    bool magic_read_ = false;
    std::string header_;
    uint64_t skip_ = 0;
};

} // namespace dirwarp::tool::unpack

#endif
