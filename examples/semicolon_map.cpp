// SPDX-License-Identifier: ISC
//
// semicolon-map - dirwarp-strings with a map format of its own.
//
// The map is a list of "source>replacement" pairs separated by ";", with no
// escapes, rightmost first as with BUILD_PATH_PREFIX_MAP:
//
//   BUILD_PATH_PREFIX_MAP='/home/u/proj>/src' semicolon-map /home/u/proj/a.c
//
// The list, the matching rule, both modes and the messages come from the
// header; this program supplies only the parser.

#include <dirwarp/prefix_map.hpp>

#include <cstdio>
#include <string>

namespace {

int parse_semicolon_map(dirwarp::prefix_map **map_head, const char *arg)
{
    dirwarp::prefix_map *const old_head = *map_head;
    const std::string value = arg;
    size_t start = 0;
    while (start <= value.size()) {
        size_t end = value.find(';', start);
        if (end == std::string::npos)
            end = value.size();
        const std::string pair = value.substr(start, end - start);
        start = end + 1;
        if (pair.empty())
            continue;
        const size_t gt = pair.find('>');
        if (gt == std::string::npos ||
            dirwarp::prefix_map_push(map_head, pair.substr(gt + 1).c_str(),
                                     pair.substr(0, gt).c_str()) == 0) {
            fprintf(stderr, "bad pair: '%s'\n", pair.c_str());
            dirwarp::prefix_map_pop_until(map_head, old_head);
            return 0;
        }
    }
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    return dirwarp::generic_main(parse_semicolon_map, argc, argv);
}
