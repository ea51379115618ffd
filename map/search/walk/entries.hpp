// SPDX-License-Identifier: ISC
//
// entries.hpp - what the walk reads of a directory, whether one thread
// walks or several.

#ifndef DIRWARP_TOOL_SEARCH_ENTRIES_HPP
#define DIRWARP_TOOL_SEARCH_ENTRIES_HPP

#include "search/walk/place.hpp"
#include "search/walk/walk.hpp"

#include <string>
#include <utility>
#include <vector>

namespace dirwarp::tool::search {

// What an entry of a directory is, by the entry itself.
enum class EntryKind : unsigned char { file, directory, link };

// The entries of a directory worth reading: a name and what it is.
using Entries = std::vector<std::pair<std::string, EntryKind>>;

// The regular files, directories and symbolic links in the directory open
// at fd, which
// stays open, in name order (the same order each run); the kind of an
// entry is taken from the entry itself, never from what a symbolic link
// points to.  False with errno set when it could not be read.
bool read_entries(int fd, Entries &e);

// Why a directory met again below itself is not entered.
inline constexpr const char *loop_text = "directory loop, not entered again";

// The file or link entry of the directory at place, shown as path.
File found_file(std::string path, const std::shared_ptr<const Place> &place,
                const std::string &entry, EntryKind kind);

// dir/entry, without doubling a slash the operand ends with.
std::string joined(const std::string &dir, const std::string &entry);

// Lets place keep a descriptor of the directory open at fd for the files
// and links of entries, if it may.
void hold_for_files(const Place &place, int fd, const Entries &entries);

// The way the walk says that it could not read name: to unread, or on
// standard error.
void say_unread(const Unread &unread, const std::string &name,
                const std::string &why);

} // namespace dirwarp::tool::search

#endif
