// SPDX-License-Identifier: ISC
//
// name_list.cpp - a list of names read in blocks, each handed on once it
// has ended.

#include "scan/select/name_list.hpp"

#include "common/files/retried.hpp"
#include "common/input.hpp"
#include "common/messages.hpp"
#include "common/text/file_name.hpp"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace dirwarp::tool::select {

namespace {

// The clear is needed after the move as well, since a moved-from string has no specified content
// and the caller goes on appending to it.
void hand_on(std::string &name, const std::function<void(std::string)> &take)
{
    if (!name.empty())
        take(std::move(name));
    name.clear();
}

} // namespace

// name carries an unfinished name from one block to the next: blocks "ab" and "c\nd" append "ab",
// then "c", hand on "abc", and keep "d" until its end or the end of the list.
int read_names(int fd, char end, const std::function<void(std::string)> &take)
{
    std::vector<char> block(size_t{64} << 10);
    std::string name;
    for (;;) {
        const ssize_t n = read_some(fd, block.data(), block.size());
        if (n < 0) {
            // Saved before take runs, which may change errno. What was read of the current name is
            // still handed on.
            const int err = errno;
            hand_on(name, take);
            return err;
        }
        if (n == 0)
            break;
        const std::string_view got(block.data(), static_cast<size_t>(n));
        size_t start = 0;
        for (size_t e; (e = got.find(end, start)) != std::string_view::npos;
             start = e + 1) {
            name.append(got.substr(start, e - start));
            // A name of exactly longest_listed_name bytes passes; a longer one stops the list and
            // is not handed on.
            if (name.size() > longest_listed_name)
                return EFBIG;
            hand_on(name, take);
        }
        name.append(got.substr(start));
        // Tested for the unfinished name too, so one that never ends holds at most the limit and
        // one block.
        if (name.size() > longest_listed_name)
            return EFBIG;
    }
    hand_on(name, take);
    return 0;
}

bool read_name_list(const std::string &name, char end,
                    const std::function<void(std::string)> &take)
{
    const bool standard_input = name == "-";
    const int fd = standard_input ? STDIN_FILENO : retried([&] {
        return open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    });
    const std::string shown =
        standard_input ? "(standard input)" : shown_name(name);
    if (fd < 0) {
        say({.about = shown, .err = errno});
        return false;
    }
    const int err = read_names(fd, end, take);
    // Standard input was not opened here, so it is left open.
    if (!standard_input)
        close(fd);
    // EFBIG is how read_names reports a name that is too long, so it gets its own text in place of
    // the system's.
    if (err == EFBIG)
        say({.about = shown,
             .text = "a name longer than " +
                     std::to_string(longest_listed_name) + " bytes"});
    else if (err != 0)
        say({.about = shown, .err = err});
    return err == 0;
}

} // namespace dirwarp::tool::select
