// SPDX-License-Identifier: ISC
//
// dirwarp-map - write, read and explain BUILD_PATH_PREFIX_MAP values.
//
//   dirwarp-map add NEW OLD [NEW OLD]...   the value with pairs appended
//   dirwarp-map list                       the pairs of the value
//   dirwarp-map explain NAME...            what each tool prints, and why
//
// explain runs the very matching code of both tools: the parser, list and
// index of dirwarp-strings, the decoder and component index of
// dirwarp-paths.

#include "dirwarp.hpp"
#include "index.hpp"
#include "map.hpp"
#include "value.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace {

const char usage_text[] = "usage: dirwarp-map add NEW OLD [NEW OLD]...\n"
                          "       dirwarp-map list\n"
                          "       dirwarp-map explain NAME...\n"
                          "       dirwarp-map --help | --version\n";

const char help_text[] =
    "\n"
    "Reads the prefix map in BUILD_PATH_PREFIX_MAP.\n"
    "  add      print the value with one element per NEW OLD pair appended\n"
    "           (taking priority), escaped so that any bytes round-trip\n"
    "  list     print the pairs in value order\n"
    "  explain  print what dirwarp-strings and dirwarp-paths print for each\n"
    "           NAME, and which element decided\n";

// Standard output gathered and written in large blocks, waiting on a
// descriptor in non-blocking mode; the first failure ends the run.
class Output {
  public:
    void put(std::string_view text)
    {
        buffer_ += text;
        if (buffer_.size() >= prefix_map_detail::block_size)
            flush();
    }

    void flush()
    {
        if (prefix_map_detail::write_all(STDOUT_FILENO, buffer_.data(),
                                         buffer_.size()) == 0) {
            perror("failed to write to stdout");
            exit(EXIT_FAILURE);
        }
        buffer_.clear();
    }

  private:
    std::string buffer_;
};

[[noreturn]] void out_of_storage()
{
    errno = ENOMEM;
    perror("failed to allocate memory");
    _exit(EXIT_FAILURE);
}

int usage_error()
{
    fputs(usage_text, stderr);
    return 2;
}

// The value of BUILD_PATH_PREFIX_MAP (absent or not) and its pairs.
struct Map {
    std::optional<std::string_view> value;
    PrefixMap pairs;
};

// The map, or nothing after saying what is wrong with a value the tools
// refuse.
std::optional<Map> load_map()
{
    const char *value = getenv("BUILD_PATH_PREFIX_MAP");
    Map map{value != nullptr ? std::optional<std::string_view>(value)
                             : std::nullopt,
            {}};
    auto pairs = decode(map.value);
    if (!pairs) {
        fprintf(stderr, "invalid BUILD_PATH_PREFIX_MAP: %s\n",
                what_is_wrong(map.value.value_or(""))->c_str());
        return std::nullopt;
    }
    map.pairs = std::move(*pairs);
    return map;
}

void add(const Map &map, int count, char **pairs, Output &out)
{
    std::string result(map.value.value_or(""));
    for (int i = 0; i + 1 < count; i += 2) {
        if (!result.empty())
            result += ':';
        result += encode_side(pairs[i]) + "=" + encode_side(pairs[i + 1]);
    }
    out.put(result + "\n");
}

void list(const Map &map, Output &out)
{
    for (size_t i = 0; i < map.pairs.size(); ++i)
        out.put("element " + std::to_string(i + 1) + ": replacement " +
                quote(map.pairs[i].dst) + ", source " +
                quote(map.pairs[i].src) + "\n");
}

// "by element N" or "no element matched".
std::string decided_by(size_t element)
{
    return element == 0 ? "no element matched"
                        : "by element " + std::to_string(element);
}

void explain(const Map &map, int count, char **names, Output &out)
{
    // dirwarp-strings: the list, newest (rightmost) element first, and the
    // index its driver rewrites names with.
    prefix_map *head = nullptr;
    prefix_map_detail::prefix_index<prefix_map> strings_index;
    if ((map.value &&
         prefix_map_parse(&head, std::string(*map.value).c_str()) == 0) ||
        prefix_map_detail::index_list(strings_index, head) == 0)
        out_of_storage(); // the value is valid: only storage can fail
    std::unordered_map<const prefix_map *, size_t> element_of;
    size_t element = map.pairs.size();
    for (const prefix_map *m = head; m != nullptr; m = m->next)
        element_of[m] = element--;

    // dirwarp-paths: the pairs in value order and their component index.
    const PairIndex paths_index(map.pairs);

    for (int i = 0; i < count; ++i) {
        const std::string_view name = names[i];
        const auto hit = strings_index.find(name.data(), name.size());
        std::string strings_out(name);
        if (hit.entry != nullptr)
            strings_out =
                std::string(hit.entry->new_prefix, hit.entry->new_len) +
                std::string(name.substr(hit.len));
        const size_t strings_element =
            hit.entry == nullptr ? 0 : element_of[hit.entry];
        const Pair *pair = paths_index.find(name);
        const size_t paths_element =
            pair == nullptr ? 0
                            : static_cast<size_t>(pair - map.pairs.data()) + 1;

        out.put(quote(name) + "\n  dirwarp-strings: " + quote(strings_out) +
                ", " + decided_by(strings_element) + "\n  dirwarp-paths: " +
                quote(map_prefix(std::string(name), paths_index)) + ", " +
                decided_by(paths_element) + "\n");
    }
    prefix_map_clear(&head);
}

int run(int argc, char **argv, Output &out)
{
    const std::string_view verb = argc > 1 ? argv[1] : "";
    const int rest = argc - 2;
    if (verb == "--help" && rest == 0) {
        out.put(std::string(usage_text) + help_text);
        return EXIT_SUCCESS;
    }
    if (verb == "--version" && rest == 0) {
        out.put("dirwarp-map " DIRWARP_VERSION "\n");
        return EXIT_SUCCESS;
    }
    const bool adding = verb == "add" && rest > 0 && rest % 2 == 0;
    const bool listing = verb == "list" && rest == 0;
    const bool explaining = verb == "explain" && rest > 0;
    if (!adding && !listing && !explaining)
        return usage_error();
    const auto map = load_map();
    if (!map)
        return EXIT_FAILURE;
    if (adding)
        add(*map, rest, argv + 2, out);
    else if (listing)
        list(*map, out);
    else
        explain(*map, rest, argv + 2, out);
    return EXIT_SUCCESS;
}

} // namespace

int main(int argc, char **argv)
{
    // A closed pipe then shows up as a write error rather than a signal.
    signal(SIGPIPE, SIG_IGN);
    std::set_new_handler(out_of_storage);
    Output out;
    const int status = run(argc, argv, out);
    out.flush();
    return status;
}
