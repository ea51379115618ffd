// SPDX-License-Identifier: ISC
//
// scan's unpacking: any bytes, taken for whatever their first bytes say
// (archives and compressed streams through libarchive, ELF files through
// libelf, libdw and libzstd), end with findings and errors, never a crash,
// a leak or a hang, within small limits of size and depth.

#include "scan/examine/examine.hpp"
#include "scan/unpack/unpackers.hpp"
#include "search/occurrences.hpp"
#include "search/source.hpp"

#include <dirwarp/map.hpp>

#include <libelf.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using dirwarp::tool::examine::Collector;
using dirwarp::tool::examine::Examiner;
using dirwarp::tool::examine::Limits;
using dirwarp::tool::examine::Prefixes;
using dirwarp::tool::search::Chain;
using dirwarp::tool::search::Finding;
using dirwarp::tool::search::MemorySource;
using dirwarp::tool::search::Occurrences;
using dirwarp::tool::search::ScanError;

class Discard final : public Collector {
  public:
    void finding(Finding &&f) override
    {
        // A finding points into the bytes searched: its text must be one
        // that begins with the prefix.
        if (!f.text.starts_with(f.prefix.substr(0, f.text.size())))
            abort();
    }
    void error(ScanError && /*e*/) override {}
    void note(const Chain & /*chain*/, std::string /*text*/) override {}
    void member() override {}
};

struct Setup {
    Setup()
        : map(dirwarp::map::decode("/s=/b/p:/t=build").value()),
          keys(map), prefixes{&keys,
                              {"", "/b/p", "build"},
                              {std::nullopt, "/s", "/t"},
                              true}
    {
        elf_version(EV_CURRENT);
        keys.seek_utf16(); // as scan looks
        limits.size = size_t{1} << 20;
        limits.depth = 4;
        limits.total = uint64_t{16} << 20;
    }
    dirwarp::map map;
    Occurrences keys;
    Prefixes prefixes;
    Limits limits;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Setup setup;
    Discard discard;
    std::vector<char> buffer;
    Examiner examiner(dirwarp::tool::unpack::unpackers(), setup.prefixes,
                      setup.limits, discard, buffer);
    MemorySource source({reinterpret_cast<const char *>(data), size});
    Chain chain{"input"};
    examiner.examine_operand(source, chain, size);
    return 0;
}
