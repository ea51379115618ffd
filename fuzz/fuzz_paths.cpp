// SPDX-License-Identifier: ISC
//
// The path operations: the prefix test and the remainder agree, a remainder
// is a view into the path that never begins with "/" unless the base is
// empty, and joining the base with it gives a path with the same components
// as the path.  The input is a path, a NUL byte and a base.

#include "path.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

using namespace dirwarp::paths;

namespace {

std::vector<PathComponent> components_of(std::string_view path)
{
    std::vector<PathComponent> all;
    ComponentCursor cursor = path_components(path);
    while (auto c = cursor.next())
        all.push_back(*c);
    if (cursor.next())
        abort(); // a finished split must stay finished
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const size_t nul = input.find('\0');
    const std::string_view path = input.substr(0, nul);
    const std::string_view base = nul == std::string_view::npos
                                      ? std::string_view()
                                      : input.substr(nul + 1);

    const bool starts = path_starts_with(path, base);
    const auto rest = path_strip_prefix(path, base);
    if (starts != rest.has_value())
        abort();

    const auto self = path_strip_prefix(path, path);
    if (!self || !self->empty())
        abort();

    if (!rest)
        return 0;
    if (rest->data() < path.data() ||
        rest->data() + rest->size() > path.data() + path.size())
        abort();
    if (!base.empty() && (rest->starts_with('/') || rest->ends_with('/')))
        abort();
    if (components_of(path_join(base, *rest)) != components_of(path))
        abort();
    return 0;
}
