// SPDX-License-Identifier: ISC
//
// file_rights.cpp - copying owner, attributes and mode from one open file
// to another.

#include "rewrite/file/file_rights.hpp"

#include "common/messages.hpp"

#include <dirwarp/map.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <sys/xattr.h>
#include <unistd.h>

namespace dirwarp::tool::rewrite {

namespace {

std::string because(int err)
{
    return " (" + errno_text(err) + ")";
}

std::string octal(mode_t mode)
{
    char text[16];
    snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
    return text;
}

// The names of the extended attributes of fd; false with errno set when
// they cannot be listed.  A file system without attributes has none.
bool attribute_names(int fd, std::vector<std::string> &names)
{
    names.clear();
    std::string list;
    for (;;) {
        const ssize_t size = flistxattr(fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP;
        list.resize(static_cast<size_t>(size));
        const ssize_t n = flistxattr(fd, list.data(), list.size());
        if (n >= 0) {
            list.resize(static_cast<size_t>(n));
            break;
        }
        if (errno != ERANGE) // else the list grew since it was measured
            return false;
    }
    // Each name is followed by a NUL.
    for (size_t at = 0; at < list.size();) {
        const size_t end = list.find('\0', at);
        names.push_back(list.substr(at, end - at));
        at = end == std::string::npos ? list.size() : end + 1;
    }
    return true;
}

// The value of the attribute name of fd; false with errno set.
bool attribute_value(int fd, const char *name, std::string &value)
{
    for (;;) {
        const ssize_t size = fgetxattr(fd, name, nullptr, 0);
        if (size < 0)
            return false;
        value.resize(static_cast<size_t>(size));
        const ssize_t n = fgetxattr(fd, name, value.data(), value.size());
        if (n >= 0) {
            value.resize(static_cast<size_t>(n));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
}

std::string attribute(const std::string &name)
{
    return "the attribute " + dirwarp::quote(name);
}

void give_owner(int out, const struct stat &st, std::vector<std::string> &lost)
{
    struct stat now {};
    if (fstat(out, &now) != 0) {
        lost.push_back("the owner and group" + because(errno));
        return;
    }
    // One at a time, so that a user who may not give the owner keeps the
    // group when the group is theirs to give.
    if (now.st_uid != st.st_uid && fchown(out, st.st_uid, -1) != 0)
        lost.push_back("the owner " + std::to_string(st.st_uid) +
                       because(errno));
    if (now.st_gid != st.st_gid && fchown(out, -1, st.st_gid) != 0)
        lost.push_back("the group " + std::to_string(st.st_gid) +
                       because(errno));
}

// Every attribute of in on out, and none that in lacks: a directory's
// default ACL gives a new file one of its own.
void give_attributes(int in, int out, std::vector<std::string> &lost)
{
    std::vector<std::string> wanted;
    std::vector<std::string> had;
    if (!attribute_names(in, wanted) || !attribute_names(out, had)) {
        lost.push_back("the extended attributes" + because(errno));
        return;
    }
    for (const std::string &name : had)
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() &&
            fremovexattr(out, name.c_str()) != 0)
            lost.push_back("no " + attribute(name) + because(errno));
    std::string value;
    for (const std::string &name : wanted)
        if (!attribute_value(in, name.c_str(), value) ||
            fsetxattr(out, name.c_str(), value.data(), value.size(), 0) != 0)
            lost.push_back(attribute(name) + because(errno));
}

void give_mode(int out, const struct stat &st, std::vector<std::string> &lost)
{
    const mode_t mode = st.st_mode & 07777;
    if (fchmod(out, mode) != 0)
        lost.push_back("the mode " + octal(mode) + because(errno));
}

// What the file has in the end, whatever the calls said: the kernel drops
// a set-group-ID bit the caller may not set without a word.
void check(int out, const struct stat &st, std::vector<std::string> &lost)
{
    struct stat now {};
    if (fstat(out, &now) != 0) {
        lost.push_back("its status" + because(errno));
        return;
    }
    const auto said = [&](std::string_view what) {
        return std::any_of(lost.begin(), lost.end(), [&](const std::string &l) {
            return l.starts_with(what);
        });
    };
    if (now.st_uid != st.st_uid && !said("the owner"))
        lost.push_back("the owner " + std::to_string(st.st_uid));
    if (now.st_gid != st.st_gid && !said("the group"))
        lost.push_back("the group " + std::to_string(st.st_gid));
    if ((now.st_mode & 07777) != (st.st_mode & 07777) && !said("the mode"))
        lost.push_back("the mode " + octal(st.st_mode & 07777) + " (it is " +
                       octal(now.st_mode & 07777) + ")");
}

} // namespace

std::vector<std::string> give_rights(int in, int out, const struct stat &st)
{
    std::vector<std::string> lost;
    give_owner(out, st, lost);
    give_attributes(in, out, lost);
    give_mode(out, st, lost);
    check(out, st, lost);
    return lost;
}

} // namespace dirwarp::tool::rewrite
