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

std::optional<std::string_view> map_value()
{
    const char *value = getenv("BUILD_PATH_PREFIX_MAP");
    return value != nullptr ? std::optional<std::string_view>(value)
                            : std::nullopt;
}

// Whether the value (absent counts as empty) is one the tools take; if not,
// says why.
bool valid(std::optional<std::string_view> value)
{
    if (const auto wrong = what_is_wrong(value.value_or(""))) {
        fprintf(stderr, "invalid BUILD_PATH_PREFIX_MAP: %s\n", wrong->c_str());
        return false;
    }
    return true;
}

int add(int count, char **pairs, Output &out)
{
    const auto value = map_value();
    if (!valid(value))
        return EXIT_FAILURE;
    std::string result(value.value_or(""));
    for (int i = 0; i + 1 < count; i += 2) {
        if (!result.empty())
            result += ':';
        result += encode_side(pairs[i]) + "=" + encode_side(pairs[i + 1]);
    }
    out.put(result + "\n");
    return EXIT_SUCCESS;
}

int list(Output &out)
{
    const auto value = map_value();
    if (!valid(value))
        return EXIT_FAILURE;
    const auto pm = decode(value);
    for (size_t i = 0; i < pm->size(); ++i)
        out.put("element " + std::to_string(i + 1) + ": replacement " +
                quote((*pm)[i].dst) + ", source " + quote((*pm)[i].src) + "\n");
    return EXIT_SUCCESS;
}

// "by element N" or "no element matched".
std::string decided_by(size_t element)
{
    return element == 0 ? "no element matched"
                        : "by element " + std::to_string(element);
}

int explain(int count, char **names, Output &out)
{
    const auto value = map_value();
    if (!valid(value))
        return EXIT_FAILURE;

    // dirwarp-strings: the list, newest (rightmost) element first, and the
    // index its driver rewrites names with.
    prefix_map *head = nullptr;
    prefix_map_detail::prefix_index<prefix_map> strings_index;
    if ((value && prefix_map_parse(&head, std::string(*value).c_str()) == 0) ||
        prefix_map_detail::index_list(strings_index, head) == 0)
        out_of_storage(); // the value is valid: only storage can fail
    size_t elements = 0;
    for (const prefix_map *m = head; m != nullptr; m = m->next)
        ++elements;

    // dirwarp-paths: the pairs in value order and their component index.
    const auto pm = decode(value);
    const PairIndex paths_index(*pm);

    for (int i = 0; i < count; ++i) {
        const std::string_view name = names[i];
        const auto hit = strings_index.find(name.data(), name.size());
        size_t strings_element = 0;
        std::string strings_out(name);
        if (hit.entry != nullptr) {
            strings_out =
                std::string(hit.entry->new_prefix, hit.entry->new_len) +
                std::string(name.substr(hit.len));
            strings_element = elements;
            for (const prefix_map *m = head; m != hit.entry; m = m->next)
                --strings_element;
        }
        const Pair *pair = paths_index.find(name);
        const size_t paths_element =
            pair == nullptr ? 0 : static_cast<size_t>(pair - pm->data()) + 1;

        out.put(quote(name) + "\n  dirwarp-strings: " + quote(strings_out) +
                ", " + decided_by(strings_element) + "\n  dirwarp-paths: " +
                quote(map_prefix(std::string(name), paths_index)) + ", " +
                decided_by(paths_element) + "\n");
    }
    prefix_map_clear(&head);
    return EXIT_SUCCESS;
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
    if (verb == "add" && rest > 0 && rest % 2 == 0)
        return add(rest, argv + 2, out);
    if (verb == "list" && rest == 0)
        return list(out);
    if (verb == "explain" && rest > 0)
        return explain(rest, argv + 2, out);
    return usage_error();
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
