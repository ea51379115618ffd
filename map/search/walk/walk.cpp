// SPDX-License-Identifier: ISC
//
// walk.cpp - the walk of directories for scan -r.

#include "search/walk/walk.hpp"

#include "search/walk/entries.hpp"
#include "search/walk/walk_threads.hpp"

#include "common/files/directory.hpp"
#include "common/files/retried.hpp"
#include "common/output.hpp"
#include "common/text/file_name.hpp"
#include "search/source.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dirwarp::tool::search {

namespace {

// One directory being walked: its entries in name order and the next one,
// and the directory itself while it is held open.
struct Frame {
    std::string name;
    std::shared_ptr<const Place> place;
    Held dir;
    Entries entries;
    size_t next = 0;
};

// The walk holds open the operand and the deepest few directories of the
// way down, whatever the depth: one let go is opened again from the
// nearest held one above when the walk comes back to it.
constexpr size_t held_below_operand = 8;

// No link target is longer than the file system's longest path.
constexpr size_t link_most = 1U << 16;

// Opens the directory entry of parent (or the operand name, which alone
// may be a symbolic link to one, when parent is null) and reads its
// entries into f.  Returns false after reporting what went wrong.
bool open_frame(const Frame *parent, const std::string &entry,
                const std::string &name, Frame &f, const Unread &unread)
{
    const int fd = parent != nullptr
                       ? open_directory_at(parent->dir.fd(), entry)
                       : open_directory(name);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        say_unread(unread, name, error_text(errno));
        if (fd >= 0)
            close(fd);
        return false;
    }
    f.name = name;
    f.dir = Held(fd);
    const Identity self{st.st_dev, st.st_ino};
    f.place = parent != nullptr
                  ? std::make_shared<const Place>(parent->place, entry, self)
                  : std::make_shared<const Place>(name, self);
    if (!read_entries(fd, f.entries)) {
        say_unread(unread, name, error_text(errno));
        return false;
    }
    hold_for_files(*f.place, fd, f.entries);
    return true;
}

// Lets go of the directories of stack above the deepest few, the operand
// kept.
void let_go(std::vector<Frame> &stack)
{
    for (size_t i = 1; i + held_below_operand < stack.size(); ++i)
        stack[i].dir.reset();
}

// Opens the top of stack again if it was let go, from the nearest held
// directory above it.  Returns false after reporting what went wrong.
bool held_again(std::vector<Frame> &stack, const Unread &unread)
{
    Frame &top = stack.back();
    if (top.dir.fd() >= 0)
        return true;
    size_t from = stack.size() - 2;
    while (stack[from].dir.fd() < 0)
        --from;
    top.dir = Held(
        top.place->open_from(stack[from].place.get(), stack[from].dir.fd()));
    if (top.dir.fd() < 0) {
        say_unread(unread, top.name, error_text(errno));
        return false;
    }
    let_go(stack);
    return true;
}

} // namespace

int FileOpener::directory(const std::shared_ptr<const Place> &place)
{
    if (place == place_)
        return dir_.fd();
    const std::shared_ptr<const Place> &above = place->above();
    if (above != nullptr && above != above_) {
        // From the nearest directory held that is above it.
        Held fd;
        if (above == place_)
            fd = std::move(dir_);
        else if (above_ != nullptr && above->within(*above_))
            fd = Held(above->open_from(above_.get(), above_dir_.fd()));
        else if (place_ != nullptr && above->within(*place_))
            fd = Held(above->open_from(place_.get(), dir_.fd()));
        else
            fd = Held(above->open_from(nullptr, -1));
        above_dir_ = std::move(fd);
        above_ = above_dir_.fd() >= 0 ? above : nullptr;
    }
    place_.reset();
    dir_.reset();
    if (above != nullptr && above_ == nullptr)
        return -1;
    dir_ =
        Held(above != nullptr ? place->open_from(above_.get(), above_dir_.fd())
                              : place->open_from(nullptr, -1));
    if (dir_.fd() >= 0)
        place_ = place;
    return dir_.fd();
}

namespace {

// An operand opened without waiting: a pipe with no writer opens at once
// (and then reads as empty) rather than blocking until one comes; its
// reads wait again as any file's.
int open_operand(const std::string &name, int flags)
{
    const int fd =
        retried([&] { return ::open(name.c_str(), flags | O_NONBLOCK); });
    if (fd >= 0) {
        const int status = fcntl(fd, F_GETFL);
        if (status == -1 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) {
            const int err = errno;
            close(fd);
            errno = err;
            return -1;
        }
    }
    return fd;
}

} // namespace

int FileOpener::open(const File &f)
{
    size_.reset();
    const int flags = O_RDONLY | O_NOCTTY | O_CLOEXEC;
    if (f.standard_input)
        return fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (!f.dir)
        return open_operand(f.name, flags);
    const int held = f.dir->held();
    const int dir = held >= 0 ? held : directory(f.dir);
    // A directory on the way that is now a link or another file is passed
    // over as the walk would pass it over.
    if (dir < 0)
        return errno == ELOOP || errno == ENOTDIR ? -2 : -1;
    // A file found in a directory that has since become a symbolic link or
    // a special file is passed over as the walk would have: never
    // followed, never waited on.
    const int fd = retried([&] {
        return openat(dir, f.entry.c_str(), flags | O_NOFOLLOW | O_NONBLOCK);
    });
    if (held >= 0)
        f.dir->let_go();
    if (fd < 0)
        return errno == ELOOP ? -2 : -1;
    struct stat st {};
    if (fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
        close(fd);
        return -2;
    }
    if (S_ISREG(st.st_mode))
        size_ = static_cast<uint64_t>(st.st_size);
    return fd;
}

int FileOpener::read_link(const File &f, std::string &target)
{
    const int held = f.dir->held();
    const int dir = held >= 0 ? held : directory(f.dir);
    if (dir < 0)
        return errno == ELOOP || errno == ENOTDIR ? 0 : -1;
    // A target longer than the buffer is read again into a larger one, up
    // to the longest the system lets a link hold.
    std::string buf(256, '\0');
    ssize_t n = -1;
    for (;;) {
        n = readlinkat(dir, f.entry.c_str(), buf.data(), buf.size());
        if (n < 0 || static_cast<size_t>(n) < buf.size() ||
            buf.size() >= link_most)
            break;
        buf.resize(buf.size() * 4);
    }
    const int err = errno;
    if (held >= 0)
        f.dir->let_go();
    if (n < 0) {
        errno = err;
        return err == EINVAL ? 0 : -1;
    }
    buf.resize(static_cast<size_t>(n));
    target = std::move(buf);
    return 1;
}

bool collect(const std::string &operand, bool recursive,
             const std::function<void(File)> &add,
             const std::function<bool(std::string_view)> &enter,
             const Unread &unread, size_t readers)
{
    struct stat st {};
    // An operand is taken as named, a symbolic link to a directory included.
    if (!recursive || stat(operand.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        add({operand, false, nullptr, {}});
        return true;
    }
    if (readers > 0)
        return collect_threaded(operand, {add, enter, unread}, readers);
    // The frames on the stack are the directories above the one walked: a
    // directory among them is a loop (a bind mount can make one).
    std::vector<Frame> stack(1);
    if (!open_frame(nullptr, operand, operand, stack.back(), unread))
        return false;
    bool ok = true;
    while (!stack.empty()) {
        Frame &top = stack.back();
        if (top.next == top.entries.size()) {
            stack.pop_back();
            continue;
        }
        const auto &[entry, kind] = top.entries[top.next++];
        std::string path = joined(top.name, entry);
        if (kind != EntryKind::directory) {
            add(found_file(std::move(path), top.place, entry, kind));
            continue;
        }
        if (enter && !enter(std::string_view(path).substr(
                         operand.size() + (operand.ends_with('/') ? 0 : 1))))
            continue;
        if (!held_again(stack, unread)) {
            // Nothing more below it can be reached.
            stack.pop_back();
            ok = false;
            continue;
        }
        Frame below;
        if (!open_frame(&stack.back(), entry, path, below, unread)) {
            ok = false;
        } else if (std::any_of(stack.begin(), stack.end(), [&](const Frame &f) {
                       return f.place->self() == below.place->self();
                   })) {
            say_unread(unread, path, loop_text);
            ok = false;
        } else {
            stack.push_back(std::move(below));
            let_go(stack);
        }
    }
    return ok;
}

} // namespace dirwarp::tool::search
