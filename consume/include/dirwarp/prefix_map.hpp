// SPDX-License-Identifier: ISC
//
// prefix_map.hpp - an ordered path-prefix map (prefix_map_list.hpp) and a
// filter driver built on it.
//
// A program built on this header supplies a parser that fills the list from
// an encoded value and a one-line main that hands it to generic_main:
//
//   int main(int argc, char **argv)
//   {
//       return dirwarp::generic_main(my_parse, argc, argv);
//   }

#ifndef DIRWARP_PREFIX_MAP_HPP
#define DIRWARP_PREFIX_MAP_HPP

#include <dirwarp/block_io.hpp>
#include <dirwarp/block_writer.hpp>
#include <dirwarp/line_stream.hpp>
#include <dirwarp/map_format.hpp>
#include <dirwarp/prefix_index.hpp>
#include <dirwarp/prefix_map_list.hpp>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dirwarp {

namespace prefix_map_detail {

using stream::failure;
using stream::line_reader;
using stream::line_stream;
using stream::out_buffer;
using stream::prefix_index;
using stream::stream_map;

// Takes the list into names, head first, each source prefix by its key.
// Returns 0 with errno set when no storage can be had.
inline int build_stream(stream_map &names, const prefix_map *head)
{
    size_t count = 0;
    for (const prefix_map *map = head; map != nullptr; map = map->next)
        ++count;
    auto *rules =
        static_cast<stream::rule *>(malloc((count + 1) * sizeof(stream::rule)));
    if (rules == nullptr) {
        errno = ENOMEM;
        return 0;
    }
    size_t i = 0;
    for (const prefix_map *map = head; map != nullptr; map = map->next)
        rules[i++] = stream::rule{{map->old_prefix, match_len(map)},
                                  {map->new_prefix, map->new_len}};
    const int built = names.build({rules, count});
    free(rules);
    return built;
}

// The rules of stdin mode parsed straight from a value, head first, with
// the one block their bytes stand in (freed with free).
struct stdin_rules {
    stream::rule *rules = nullptr;
    size_t count = 0;
    void *storage = nullptr;
};

// A parser of a value into stdin_rules: returns 1 for a value it took
// whole, 0 otherwise (a refused value, no storage), printing nothing; the
// driver then parses the value by the list's parser, which reports it.
using stdin_rules_parser = int (*)(const char *value, stdin_rules *out);

// Indexes the list, head first, so that of equal source prefixes the one
// prefix_map_find meets first wins: index.find() then picks the entry that
// prefix_map_find picks.  Returns 0 with errno set when no storage can be
// had.
template <typename Hash>
int index_list(prefix_index<prefix_map, Hash> &index, const prefix_map *head)
{
    for (const prefix_map *map = head; map != nullptr; map = map->next)
        if (index.add(map->old_prefix, match_len(map), map) == 0)
            return 0;
    return index.link_nested();
}

// The message that reports each failure, in the error-report form: the
// text, ": ", what errno says.
inline const char *failure_text(failure f)
{
    static constexpr const char *texts[] = {
        nullptr,
        "failed to read from stdin",
        "failed to write to stdout",
        "failed to allocate memory",
    };
    return texts[static_cast<int>(f)];
}

// One run of the filter besides the list: where names come from and go to,
// the index of the list for arguments or its stream form for stdin mode,
// and the first failure met.  The members stand in the order of their
// lifetimes, not of their sizes.
struct filter { // NOLINT(clang-analyzer-optin.performance.Padding)
    // The bytes of rules parsed straight from the value, which the stream
    // map's keys point into (declared first, so that it goes last).
    struct storage {
        void *block = nullptr;
        storage() = default;
        storage(const storage &) = delete;
        storage &operator=(const storage &) = delete;
        ~storage() { free(block); }
    } rule_bytes;
    stream_map names;
    line_reader in;
    out_buffer out;
    prefix_index<prefix_map> index;
    line_stream lines;
    failure first = failure::none;
    bool writer_asked = false;
    // Whether a read of standard input may wait, so that what is held
    // must be written before it.
    bool input_waits = true;
    // Writes the blocks of a long stream beside the work (declared last,
    // so that it ends first).
    stream::block_writer writer;

    int fail(failure f)
    {
        first = f;
        return 0;
    }

    // The next line of standard input in *line and *len, or *line nullptr
    // at the end of input: returns 1 for either, 0 for a failure.  Output
    // waits in the buffer only while more input is at hand: before each
    // read that may block, everything so far is written, so a program that
    // waits for each answer gets it, while a stream still leaves in large
    // blocks.
    int next_line(char **line, size_t *len)
    {
        for (;;) {
            switch (in.next(line, len)) {
            case line_reader::LINE:
                return 1;
            case line_reader::NEED_INPUT:
                if (out.flush() == 0)
                    return fail(failure::write);
                if (const failure f = in.fill(); f != failure::none)
                    return fail(f);
                break;
            case line_reader::END:
                *line = nullptr;
                return 1;
            case line_reader::READ_ERROR:
                return fail(failure::read);
            }
        }
    }

    // The map line of stdin mode in *line, or nullptr at the end of input.
    // A map line cut short by a read error is a read error, not a map, and
    // is reported with that read's error.
    int read_map_line(char **line)
    {
        size_t len = 0;
        if (next_line(line, &len) == 0)
            return 0;
        if (*line == nullptr || !in.broken())
            return 1;
        errno = in.read_errno;
        return fail(failure::read);
    }

    int prepare(const prefix_map *head, bool using_stdin)
    {
        input_waits = !using_stdin || stream::reads_may_wait(STDIN_FILENO);
        const int ok = using_stdin ? build_stream(names, head) != 0 &&
                                         lines.prepare() != 0 &&
                                         out.reserve(stream::out_block) != 0
                                   : index_list(index, head) != 0;
        return ok != 0 ? 1 : fail(failure::no_memory);
    }

    // Stdin mode on rules parsed straight from the value, which the filter
    // now owns: no list is built.
    int prepare(const stdin_rules &rules)
    {
        rule_bytes.block = rules.storage;
        input_waits = stream::reads_may_wait(STDIN_FILENO);
        const int ok = names.build({rules.rules, rules.count}) != 0 &&
                       lines.prepare() != 0 &&
                       out.reserve(stream::out_block) != 0;
        return ok != 0 ? 1 : fail(failure::no_memory);
    }

    // Puts one name, rewritten or as it is, and its newline into the output.
    // This is prefix_map_remap_alloc with the output buffer for storage, so
    // nothing is allocated per name.
    int emit(const char *name, size_t len)
    {
        // An unmatched name goes out as an empty replacement followed by
        // all of the name.
        const auto hit = index.find(name, len);
        const prefix_map *map = hit.entry;
        const char *head = map != nullptr ? map->new_prefix : name;
        const size_t head_len = map != nullptr ? map->new_len : 0;
        const failure f =
            out.put_line(head, head_len, name + hit.len, len - hit.len);
        return f == failure::none ? 1 : fail(f);
    }

    // The lines of standard input after the map line, to the end.  What
    // is held is answered in full before each read that may block.  A last
    // line without its newline, at the end of input or before a read error,
    // is rewritten all the same; the error comes after it.
    int rewrite_stdin()
    {
        for (;;) {
            if (const failure f = lines.rewrite(names, in, out);
                f != failure::none)
                return fail(f);
            if (in.end_last_line())
                continue;
            if (in.at_eof || in.read_errno != 0)
                if (const failure f = lines.end_input(out); f != failure::none)
                    return fail(f);
            if (in.at_eof)
                return 1;
            if (in.read_errno != 0) {
                errno = in.read_errno;
                return fail(failure::read);
            }
            if (input_waits && out.flush() == 0)
                return fail(failure::write);
            if (const failure f = in.fill(); f != failure::none)
                return fail(f);
            // A long stream's blocks are written by a thread beside the
            // work.
            writer.start_for(out, in.end - in.begin, lines.inside_line(),
                             &writer_asked);
        }
    }

    int rewrite_args(int argc, char **argv)
    {
        for (int i = 1; i < argc; ++i)
            if (emit(argv[i], strlen(argv[i])) == 0)
                return 0;
        return 1;
    }

    int finish() { return out.flush_all() != 0 ? 1 : fail(failure::write); }

    // Names put out before the failure are still written, then the failure
    // is reported.
    void report()
    {
        if (first != failure::write) {
            const int err = errno;
            (void)out.flush_all();
            errno = err;
        }
        perror(failure_text(first));
    }
};

// generic_main, with in stdin mode a parser of the value straight into the
// stream's rules, tried first when there is one: a value it does not take
// goes to parse as before, so refusals are reported as before.
inline int run_main(int (*parse)(prefix_map **map_head, const char *arg),
                    stdin_rules_parser parse_rules, int argc, char **argv)
{
    prefix_map *build_path_prefix_map = nullptr;
    const bool using_stdin = argc > 1 && argv[1][0] == '-';
    prefix_map_detail::filter run;

    const char *map_value = nullptr;
    if (using_stdin) {
        char *line = nullptr;
        if (run.read_map_line(&line) == 0)
            goto err_report;
        if (line == nullptr) // no map line at all: an empty map, no names
            return 0;
        map_value = line;
    } else {
        map_value = environ_value();
    }

    // An unset variable leaves the list empty; a set but empty one parses to
    // an empty list.  A parser reports a refused value itself and the driver
    // adds its own line; one that ran out of storage leaves errno at ENOMEM
    // and the driver reports that alone, as the value may well be valid.
    errno = 0;
    if (using_stdin && parse_rules != nullptr) {
        stdin_rules rules;
        if (parse_rules(map_value, &rules) != 0) {
            if (run.prepare(rules) == 0 || run.rewrite_stdin() == 0 ||
                run.finish() == 0) {
                run.report();
                return 1;
            }
            return 0;
        }
        errno = 0;
    }
    if (map_value != nullptr && parse(&build_path_prefix_map, map_value) == 0) {
        if (errno == ENOMEM) {
            run.first = prefix_map_detail::failure::no_memory;
            goto err_report;
        }
        fputs("parse_prefix_map failed\n", stderr);
        goto err_exit;
    }
    if (run.prepare(build_path_prefix_map, using_stdin) == 0 ||
        (using_stdin ? run.rewrite_stdin() : run.rewrite_args(argc, argv)) ==
            0 ||
        run.finish() == 0)
        goto err_report;
    prefix_map_clear(&build_path_prefix_map);
    return 0;

err_report:
    run.report();
err_exit:
    prefix_map_clear(&build_path_prefix_map);
    return 1;
}

} // namespace prefix_map_detail

// Runs a filter: takes the map from BUILD_PATH_PREFIX_MAP or, when the first
// argument begins with "-", from the first line of standard input; parses it
// once with parse; prints every name rewritten by the map, one per line.
// Names come from the remaining arguments, or in stdin mode from the further
// input lines (the arguments are then ignored).  Returns the exit status: 0
// for a completed run, 1 for a refused map, a read or write error, or a lack
// of storage.  The list is cleared on every way out.
//
// parse returns 1 for a value it added whole to the list, and 0 with the list
// as it was otherwise: with errno set to ENOMEM and nothing printed when it
// ran out of storage, or after printing why it refused the value.
inline int generic_main(int (*parse)(prefix_map **map_head, const char *arg),
                        int argc, char **argv)
{
    return prefix_map_detail::run_main(parse, nullptr, argc, argv);
}
} // namespace dirwarp

#endif
