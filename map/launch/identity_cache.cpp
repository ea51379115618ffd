// SPDX-License-Identifier: ISC
//
// identity_cache.cpp - the per-user cache of compiler identities.

#include "launch/identity_cache.hpp"

#include "common/files/retried.hpp"
#include "common/output.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dirwarp::tool::launch {

namespace {

// What tells this program from any other that was at the same name: the
// name found (masquerading links of ccache all resolve to ccache), the
// file behind it and what changes when it is replaced.
std::optional<std::string> key_of(const std::string &found)
{
    char resolved[PATH_MAX];
    struct stat st {};
    if (realpath(found.c_str(), resolved) == nullptr ||
        stat(resolved, &st) != 0)
        return std::nullopt;
    return "dirwarp-launch 1\n" + found + '\0' + resolved + '\0' +
           std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + " " +
           std::to_string(st.st_size) + " " + std::to_string(st.st_ino) + " " +
           std::to_string(st.st_dev) + "\n";
}

// The entry's file name: FNV-1a of the key, in hex.  Entries whose keys
// collide replace each other; the key stored in each tells them apart.
std::string entry_name(const std::string &key)
{
    uint64_t h = 14695981039346656037ULL;
    for (const char c : key) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ULL;
    }
    char name[17];
    std::snprintf(name, sizeof name, "%016llx",
                  static_cast<unsigned long long>(h));
    return name;
}

// A directory made if missing, that must belong to this user and be
// writable by no one else: another user's entries could make the launcher
// give any compiler the options of another.
int owned_directory(const std::string &path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return -1;
    const int fd = retried([&] {
        return open(path.c_str(),
                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    });
    struct stat st {};
    if (fd >= 0 && (fstat(fd, &st) != 0 || st.st_uid != geteuid() ||
                    (st.st_mode & 022) != 0)) {
        close(fd);
        return -1;
    }
    return fd;
}

int cache_directory()
{
    const char *xdg = std::getenv("XDG_CACHE_HOME");
    std::string base;
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        const char *home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/')
            return -1;
        base = std::string(home) + "/.cache";
    }
    // The base is the user's to make as the XDG rules say: 0700.
    if (mkdir(base.c_str(), 0700) != 0 && errno != EEXIST)
        return -1;
    return owned_directory(base + "/dirwarp");
}

std::optional<Identity> read_entry(int dir, const std::string &name,
                                   const std::string &key)
{
    const int fd = retried([&] {
        return openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    });
    if (fd < 0)
        return std::nullopt;
    std::string text;
    char block[4096];
    ssize_t n = 0;
    while ((n = read(fd, block, sizeof block)) != 0) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || text.size() > 65536)
            break;
        text.append(block, static_cast<size_t>(n));
    }
    close(fd);
    if (n != 0 || !text.starts_with(key) || !text.ends_with('\n'))
        return std::nullopt;
    return identity_of_line(std::string_view(text).substr(
        key.size(), text.size() - key.size() - 1));
}

// The entry written under a name of its own, then renamed over the old:
// writers racing each leave a whole entry, the last one standing.
void write_entry(int dir, const std::string &name, const std::string &text)
{
    const std::string temp = name + "." + std::to_string(getpid()) + ".new";
    const int fd = retried([&] {
        return openat(dir, temp.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0600);
    });
    if (fd < 0)
        return;
    const bool written = write_all(fd, text.data(), text.size()) != 0;
    if (close(fd) != 0 || !written ||
        renameat(dir, temp.c_str(), dir, name.c_str()) != 0)
        unlinkat(dir, temp.c_str(), 0);
}

} // namespace

Identity cached_identity(const std::string &found)
{
    const std::optional<std::string> key = key_of(found);
    const int dir = key ? cache_directory() : -1;
    if (dir < 0)
        return identify(found);
    const std::string name = entry_name(*key);
    if (const std::optional<Identity> kept = read_entry(dir, name, *key)) {
        close(dir);
        return *kept;
    }
    const Identity id = identify(found);
    write_entry(dir, name, *key + identity_line(id) + "\n");
    close(dir);
    return id;
}

} // namespace dirwarp::tool::launch
