// SPDX-License-Identifier: ISC
//
// baseline.cpp - a baseline read, matched, and written.

#include "scan/baseline/baseline.hpp"

#include "common/files/retried.hpp"
#include "common/files/unnamed_file.hpp"
#include "common/input.hpp"
#include "common/messages.hpp"
#include "common/output.hpp"
#include "common/text/file_name.hpp"
#include "common/text/json.hpp"
#include "common/text/json_read.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dirwarp::tool::baseline {

using search::Finding;

namespace {

constexpr std::string_view header = R"({"dirwarp-map-baseline":1})";

// The whole of the file at path, or nullopt with errno set.
std::optional<std::string> whole_file(const std::string &path)
{
    const int fd =
        retried([&] { return open(path.c_str(), O_RDONLY | O_CLOEXEC); });
    if (fd < 0)
        return std::nullopt;
    std::string text;
    char block[1 << 16];
    for (;;) {
        const ssize_t n = read_some(fd, block, sizeof block);
        if (n < 0) {
            const int err = errno;
            close(fd);
            errno = err;
            return std::nullopt;
        }
        if (n == 0)
            break;
        text.append(block, static_cast<size_t>(n));
    }
    close(fd);
    return text;
}

// A member that is a string, or nullptr.
const std::string *string_member(const JsonValue &v, std::string_view key)
{
    const JsonValue *m = v.get(key);
    return m != nullptr && m->type == JsonValue::Type::string ? &m->string
                                                              : nullptr;
}

// The entry a line holds, or what is wrong with it.
std::optional<Entry> entry_of(const JsonValue &v, std::string &error)
{
    Entry e;
    const JsonValue *path = v.get("path");
    if (v.type != JsonValue::Type::object || path == nullptr ||
        path->type != JsonValue::Type::array || path->items.empty()) {
        error = "no \"path\"";
        return std::nullopt;
    }
    for (const JsonValue &name : path->items) {
        if (name.type != JsonValue::Type::string) {
            error = "a \"path\" that is not names";
            return std::nullopt;
        }
        e.key.path.push_back(name.string);
    }
    const std::string *kind = string_member(v, "kind");
    const std::string *prefix = string_member(v, "prefix");
    const std::string *text = string_member(v, "text");
    const auto k = kind != nullptr ? kind_named(*kind) : std::nullopt;
    if (!k || prefix == nullptr || text == nullptr) {
        error = !k ? R"(no known "kind")" : R"(no "prefix" or "text")";
        return std::nullopt;
    }
    e.key.kind = *k;
    e.key.prefix = *prefix;
    e.key.text = *text;
    if (const std::string *section = string_member(v, "section"))
        e.key.section = *section;
    if (const std::string *reason = string_member(v, "reason"))
        e.reason = *reason;
    const JsonValue *count = v.get("count");
    if (count != nullptr) {
        if (!count->number || *count->number == 0) {
            error = "a \"count\" that is not a whole number from 1";
            return std::nullopt;
        }
        e.count = *count->number;
    }
    return e;
}

// The entries sorted, those of one key made one.
void merge(std::vector<Entry> &entries)
{
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const Entry &a, const Entry &b) { return a.key < b.key; });
    std::vector<Entry> merged;
    for (Entry &e : entries) {
        if (!merged.empty() && merged.back().key == e.key) {
            merged.back().count += e.count;
            if (merged.back().reason.empty())
                merged.back().reason = std::move(e.reason);
        } else {
            merged.push_back(std::move(e));
        }
    }
    entries = std::move(merged);
}

} // namespace

std::optional<Baseline> Baseline::read(const std::string &path,
                                       std::string &error)
{
    const auto text = whole_file(path);
    if (!text) {
        error = shown_name(path) + ": " + errno_text(errno);
        return std::nullopt;
    }
    auto b = parse(*text, error);
    if (!b)
        error = shown_name(path) + ":" + error;
    return b;
}

std::optional<Baseline> Baseline::parse(std::string_view text,
                                        std::string &error)
{
    Baseline b;
    size_t number = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++number;
        const std::string where = std::to_string(number) + ": ";
        if (number == 1) {
            if (line != header) {
                error =
                    where + "not a baseline: it begins " + std::string(header);
                return std::nullopt;
            }
            continue;
        }
        if (line.empty())
            continue;
        std::string wrong;
        const auto v = json_read(line, wrong);
        auto e = v ? entry_of(*v, wrong) : std::nullopt;
        if (!e) {
            error = where + wrong;
            return std::nullopt;
        }
        b.entries_.push_back(std::move(*e));
    }
    if (number == 0) {
        error = "1: not a baseline: it begins " + std::string(header);
        return std::nullopt;
    }
    merge(b.entries_);
    b.matched_.assign(b.entries_.size(), 0);
    return b;
}

size_t Baseline::find(const Key &k) const
{
    const auto it = std::lower_bound(
        entries_.begin(), entries_.end(), k,
        [](const Entry &e, const Key &key) { return e.key < key; });
    return it != entries_.end() && it->key == k
               ? static_cast<size_t>(it - entries_.begin())
               : entries_.size();
}

State Baseline::judge(const Finding &f)
{
    const size_t i = find(key_of(f));
    if (i == entries_.size())
        return State::fresh;
    const std::lock_guard lock(*mutex_);
    if (matched_[i] == entries_[i].count)
        return State::fresh;
    ++matched_[i];
    return State::unchanged;
}

std::vector<Left> Baseline::left() const
{
    std::vector<Left> out;
    for (size_t i = 0; i < entries_.size(); ++i)
        if (matched_[i] < entries_[i].count)
            out.push_back({&entries_[i], entries_[i].count - matched_[i],
                           matched_[i] == 0});
    return out;
}

std::string Baseline::reason_of(const Key &k) const
{
    const size_t i = find(k);
    return i == entries_.size() ? "" : entries_[i].reason;
}

void Recorder::add(const Finding &f)
{
    Key k = key_of(f);
    const std::lock_guard lock(mutex_);
    ++counts_[std::move(k)];
}

std::string Recorder::text(const Baseline *reasons) const
{
    const std::lock_guard lock(mutex_);
    std::string out(header);
    out += '\n';
    for (const auto &[key, count] : counts_) {
        out += '{';
        key_members(key, out);
        out += R"(,"count":)" + std::to_string(count) + R"(,"reason":)";
        json_string(reasons != nullptr ? reasons->reason_of(key) : "", out);
        out += "}\n";
    }
    return out;
}

namespace {

// The rights the new baseline takes: the old one's, or those a new file
// gets.
mode_t new_mode(const std::string &path)
{
    struct stat old {};
    if (stat(path.c_str(), &old) == 0)
        return old.st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The directory that holds path.
std::string directory_of(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A file beside path for its new text: unnamed (O_TMPFILE) where the file
// system has them, so that nothing is left whatever ends the run while it
// is written; else made under a fresh name, in temp.  The descriptor, or
// -1 with errno set.
int new_file(const std::string &path, std::string &temp)
{
    // Named by its name under /proc: without /proc (a bare chroot), a named
    // file is the only way.
    static const bool proc = access("/proc/self/fd", F_OK) == 0;
    const int fd =
        proc ? unnamed_file(AT_FDCWD, directory_of(path).c_str(), O_WRONLY)
             : -1;
    if (fd >= 0 ||
        (proc && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    temp = path + ".XXXXXX";
    return mkstemp(temp.data());
}

// The unnamed file open at fd given a fresh name beside path, in temp,
// for the rename: a link cannot replace a name.  0 or the errno.
int name_file(int fd, const std::string &path, std::string &temp)
{
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = path + "." + std::to_string(getpid()) + "-" +
               std::to_string(attempt) + "~";
        if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, temp.c_str(),
                   AT_SYMLINK_FOLLOW) == 0)
            return 0;
        if (errno != EEXIST)
            break;
    }
    temp.clear();
    return errno;
}

// text into a new file beside path, then renamed over it: a reader sees
// the old baseline or the new one, never a part.  An unnamed file is given
// its name just before the rename, so that only an end between these two
// calls leaves it.
int replace_file(const std::string &path, const std::string &text)
{
    std::string temp;
    const int fd = new_file(path, temp);
    if (fd < 0)
        return errno;
    int err = 0;
    if (fchmod(fd, new_mode(path)) != 0 ||
        write_all(fd, text.data(), text.size()) == 0)
        err = errno;
    if (err == 0 && temp.empty())
        err = name_file(fd, path, temp);
    if (close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0 && rename(temp.c_str(), path.c_str()) != 0)
        err = errno;
    if (err != 0 && !temp.empty())
        (void)unlink(temp.c_str());
    return err;
}

} // namespace

bool Recorder::write(const std::string &path, const Baseline *reasons,
                     std::string &error) const
{
    const int err = replace_file(path, text(reasons));
    if (err != 0)
        error = shown_name(path) + ": " + errno_text(err);
    return err == 0;
}

} // namespace dirwarp::tool::baseline
