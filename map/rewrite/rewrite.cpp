// SPDX-License-Identifier: ISC
//
// rewrite.cpp - dirwarp-map rewrite [-r] [--dry-run | --diff] [--force]
// [FILE...]: every occurrence of a source prefix replaced by its element's
// replacement prefix, in standard input or in each file in place,
// atomically (under the directories with -r).

#include "common/command_line.hpp"
#include "common/exit_status.hpp"
#include "common/messages.hpp"
#include "common/text/file_name.hpp"
#include "rewrite/file/cleanup_signals.hpp"
#include "rewrite/replace_sink.hpp"
#include "rewrite/rewrite_file.hpp"
#include "rewrite/rewrite_filter.hpp"
#include "rewrite/verbs.hpp"
#include "search/search_start.hpp"
#include "search/walk/walk.hpp"

#include <algorithm>
#include <csignal>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dirwarp::tool::rewrite {

using search::collect;
using search::File;
using search::sought_from_environ;

namespace {

struct Options {
    RewriteOptions file;
    bool recursive = false;
    std::vector<char *> files;
};

constexpr OptionForm forms[] = {{"-r"}, {"--dry-run"}, {"--diff"}, {"--force"}};

// The options, wherever they stand among the files, or nothing after the
// usage error.  A lone "-" is standard input.
std::optional<Options> parse_options(int argc, char **argv)
{
    auto line = parse_command_line("rewrite", argc, argv, forms);
    if (!line)
        return std::nullopt;
    Options o;
    o.recursive = line->has("-r");
    o.file.dry_run = line->has("--dry-run");
    o.file.diff = line->has("--diff");
    o.file.force = line->has("--force");
    o.files = std::move(line->operands);
    return o;
}

// What is wrong with the options as a whole, or nothing.
const char *misuse(const Options &o, bool files)
{
    const bool stdin_named =
        std::any_of(o.files.begin(), o.files.end(),
                    [](const char *f) { return std::string_view(f) == "-"; });
    // Standard input is rewritten to standard output, not in place: it is
    // the whole input or none.
    if (stdin_named && o.files.size() > 1)
        return "rewrite takes - alone: standard input to standard output";
    if (o.file.dry_run && o.file.diff)
        return "rewrite takes --dry-run or --diff, not both";
    if (!files && o.recursive)
        return "rewrite -r needs at least one FILE";
    if (!files && (o.file.dry_run || o.file.diff))
        return "rewrite --dry-run and --diff need at least one FILE";
    return nullptr;
}

// The files of one operand: itself, or with -r and a directory the regular
// files under it, each rewritten as it is found.  The walk reads a
// directory whole before it hands out a file of it, so it never meets a
// temporary file of this run.  Below the operand no symbolic link is
// followed.
void rewrite_operand(FileRewriter &rw, const std::string &operand,
                     bool recursive)
{
    if (!collect(operand, recursive, [&](const File &f) {
            if (f.link)
                return;
            rw.rewrite(f.name, f.walked ? operand.size() : std::string::npos);
        }))
        rw.fail(2);
}

} // namespace

int rewrite_verb(int argc, char **argv, Output &out)
{
    const std::optional<Options> given = parse_options(argc, argv);
    if (!given)
        return usage_status;
    const Options &o = *given;
    const bool files = !o.files.empty() && std::string_view(o.files[0]) != "-";
    if (const char *wrong = misuse(o, files))
        return usage_error(wrong);
    // A file too large for the limit is an error to report, not a signal.
    signal(SIGXFSZ, SIG_IGN);
    const auto sought = sought_from_environ();
    if (!sought)
        return refused_status();
    const auto r = replacements(sought->map);
    if (!files) {
        std::vector<char> buffer;
        return rewrite_stdin(sought->keys, r, buffer);
    }
    clean_up_on_signals();
    FileRewriter rw(sought->keys, r, o.file, out);
    for (char *const file : o.files)
        rewrite_operand(rw, file, o.recursive);
    return rw.finish();
}

} // namespace dirwarp::tool::rewrite
