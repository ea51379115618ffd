// SPDX-License-Identifier: ISC
//
// The path tool's matching: the component index gives map_prefix the result
// of the plain walk from the last pair to the first.  The input is lines: a
// map value, then paths.

#include "index.hpp"
#include "map.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace dirwarp::paths;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view input(reinterpret_cast<const char *>(data), size);
    auto next_line = [&] {
        const size_t nl = input.find('\n');
        const std::string line(input.substr(0, nl));
        input.remove_prefix(nl == std::string_view::npos ? input.size()
                                                         : nl + 1);
        return line;
    };

    const auto pm = decode(next_line());
    if (!pm)
        return 0;
    const PairIndex index(*pm);
    while (!input.empty()) {
        const std::string path = next_line();
        if (map_prefix(path, index) != map_prefix(path, *pm))
            abort();
    }
    return 0;
}
