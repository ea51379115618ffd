// SPDX-License-Identifier: ISC
//
// entries.cpp - a directory's entries, as the walk reads them.

#include "search/walk/entries.hpp"

#include "common/files/directory.hpp"
#include "common/output.hpp"
#include "common/text/file_name.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dirwarp::tool::search {

// Entries are appended to e, which is not cleared first. Those that are no directory, regular file
// or link, such as a FIFO or socket, are dropped without a word.
bool read_entries(int fd, Entries &e)
{
    const bool read = read_directory(fd, [&](const dirent &d) {
        const char *n = d.d_name;
        if (strcmp(n, ".") == 0 || strcmp(n, "..") == 0)
            return;
        unsigned char type = d.d_type;
        // Some file systems leave the type out, so the entry itself is asked, without following a
        // link. If that fails the type stays unknown and the entry is dropped.
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) == 0)
                type = S_ISDIR(st.st_mode)   ? DT_DIR
                       : S_ISREG(st.st_mode) ? DT_REG
                       : S_ISLNK(st.st_mode) ? DT_LNK
                                             : DT_UNKNOWN;
        }
        if (type == DT_DIR)
            e.emplace_back(n, EntryKind::directory);
        else if (type == DT_REG)
            e.emplace_back(n, EntryKind::file);
        else if (type == DT_LNK)
            e.emplace_back(n, EntryKind::link);
    });
    // Pairs compare by name first, which gives the same order each run; after a failed read e may
    // hold a partial, unsorted list.
    if (read)
        std::sort(e.begin(), e.end());
    return read;
}

File found_file(std::string path, const std::shared_ptr<const Place> &place,
                const std::string &entry, EntryKind kind)
{
    File f{std::move(path), true, place, entry};
    f.link = kind == EntryKind::link;
    return f;
}

std::string joined(const std::string &dir, const std::string &entry)
{
    return dir.ends_with('/') ? dir + entry : dir + "/" + entry;
}

// Only files and links are counted, since each lets go of the place once and the last closes the
// descriptor. A directory counted too would keep it open until the place is destroyed.
void hold_for_files(const Place &place, int fd, const Entries &entries)
{
    const auto files = static_cast<uint32_t>(
        std::count_if(entries.begin(), entries.end(), [](const auto &e) {
            return e.second != EntryKind::directory;
        }));
    // hold owns what it is given and closes it even when it refuses, so it gets a duplicate and fd
    // stays the caller's. Without a held descriptor, FileOpener opens the directory again through
    // its place.
    if (files > 0)
        if (const int held = fcntl(fd, F_DUPFD_CLOEXEC, 0); held >= 0)
            (void)place.hold(held, files);
}

std::string unread_line(const std::string &name, const std::string &why)
{
    return shown_name(name) + ": " + why + "\n";
}

void say_unread(const Unread &unread, const std::string &name,
                const std::string &why)
{
    if (unread) {
        unread(name, why);
        return;
    }
    const std::string text = unread_line(name, why);
    (void)write_all(STDERR_FILENO, text.data(), text.size());
}

} // namespace dirwarp::tool::search
