// SPDX-License-Identifier: ISC
//
// unpack_archive.cpp - containers and compressed streams through
// libarchive.  A member is a source like a file; one that is itself an
// archive is opened on top of its parent's entry, to the depth limit.
// Every byte is searched: what an archive does not consume (what follows
// its end, or all of it when it opens to no member) is data.

#include "scan/unpack/archive/unpack_archive.hpp"

#include "scan/examine/magic.hpp"
#include "scan/examine/plain_bytes.hpp"
#include "scan/unpack/archive/ar_names.hpp"
#include "scan/unpack/archive/archive_end.hpp"
#include "scan/unpack/archive/archive_entries.hpp"
#include "scan/unpack/archive/archive_reader.hpp"
#include "scan/unpack/archive/members/members.hpp"
#include "scan/unpack/archive/said/rpm_header.hpp"
#include "scan/unpack/archive/said/said.hpp"
#include "scan/unpack/archive/seekable.hpp"
#include "scan/unpack/archive/streams/decoder_memory.hpp"
#include "scan/unpack/archive/streams/gzip_check.hpp"
#include "scan/unpack/archive/streams/zstd_window.hpp"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dirwarp::tool::unpack {

using examine::Examiner;
using search::Chain;
using search::Source;

namespace {

// How far the members of an archive were read.
enum class Ended { whole, unopened, failed };

// Examines the member members named last, which chain ends with; false
// when nothing after it can be read, after saying why.
bool examine_member(Examiner &e, Members &members, Chain &chain)
{
    MemberData &data = members.data();
    e.examine(data, chain);
    const bool broken = data.broken();
    const std::string late = data.skip_rest();
    if (!late.empty())
        e.error(chain, late);
    // a failure was told with the name
    return !broken && late.empty() && !e.stopped();
}

Ended examine_members(Examiner &e, Members &members, Chain &chain)
{
    std::string name;
    bool any = false;
    while (members.next(name)) {
        any = true;
        chain.push_back(std::move(name));
        // A link's target is searched as what the archive says of it.
        if (const Said &said = members.said(); said.where != nullptr)
            search_said(e, chain, said.where, said.bytes);
        bool read = true;
        if (members.has_data()) {
            e.member();
            read = examine_member(e, members, chain);
        }
        chain.pop_back();
        if (!read)
            return Ended::failed;
    }
    const auto &failure = members.failure();
    if (e.stopped())
        return Ended::failed;
    if (!failure)
        return Ended::whole;
    // Before any header, the bytes may be valid and merely look like an
    // archive to libarchive: they are searched instead.
    if (!any)
        return Ended::unopened;
    e.error(chain, *failure);
    return Ended::failed;
}

// Searches as data all the bytes of reader's archive, which could not be
// opened for why, after a note that says so.
void search_unopened(Examiner &e, ArchiveReader &reader, const Chain &chain,
                     const std::string &why)
{
    Source *rest = reader.rest(true);
    if (rest == nullptr) {
        e.error(chain, why);
        return;
    }
    e.note(chain, "not read as an archive (" + why + "), searched as data");
    examine::search_bytes(e, *rest, chain);
}

// Searches as data what follows the end of reader's archive, after saying
// why it is damaged when it cannot follow an end.
void search_after_end(Examiner &e, ArchiveReader &reader, const Chain &chain)
{
    if (e.stopped())
        return;
    // Where the format looked last, in its own bytes: those the reader
    // holds only when no filter (an rpm's payload) lies between.
    archive *a = reader.get();
    const auto at = static_cast<uint64_t>(archive_read_header_position(a));
    const std::string header = archive_filter_count(a) == 1
                                   ? reader.held_at(at, end_header_size)
                                   : std::string();
    Source *rest = reader.rest(false);
    search::Peeked next(*rest, end_head_size);
    if (next.failed()) {
        e.error(chain, next.message());
        return;
    }
    if (std::string damage = end_damage(a, header, next.head());
        !damage.empty())
        e.error(chain, std::move(damage));
    examine::search_bytes(e, next, chain);
}

// The members of the open archive a, read ahead where it decompresses.
std::unique_ptr<Members> members_of(Examiner &e, archive *a, const Chain &chain,
                                    bool decompresses)
{
    std::unique_ptr<Members> members;
    const uint64_t limit = e.limits().size;
    // Only decompression is worth a thread: the members of a plain archive
    // are read as fast as they are copied.
    if (decompresses)
        members = members_ahead(a, chain.back(), limit, e.budget());
    if (!members)
        members = members_in_turn(a, chain.back(), limit, e.budget());
    return members;
}

// Whether levels more would pass the depth limit, after saying so.
bool too_deep(Examiner &e, const Chain &chain, size_t levels)
{
    if (e.depth() + levels <= e.limits().depth)
        return false;
    e.error(chain, "archives nested deeper than the limit of " +
                       std::to_string(e.limits().depth) + " (--max-depth)");
    return true;
}

// Opens the archive source holds, a level deeper.
void open_archive(Examiner &e, Source &source, Chain &chain)
{
    ArNames names(source);
    ArchiveReader reader(names);
    if (std::string message; !reader.open(false, message)) {
        search_unopened(e, reader, chain, message);
        return;
    }
    if (too_deep(e, chain, 1))
        return;
    const Examiner::Nested nested(e, 1);
    archive *a = reader.get();
    Ended ended = Ended::failed;
    {
        const std::unique_ptr<Members> members = members_of(e, a, chain, false);
        ended = examine_members(e, *members, chain);
        if (ended == Ended::unopened) {
            search_unopened(e, reader, chain, *members->failure());
            return;
        }
    }
    if (ended == Ended::whole)
        search_after_end(e, reader, chain);
}

// Reads what the examination of content left, the data of a stream's
// single file: false when nothing after it can be read, after saying why.
bool finish_expanded(Examiner &e, Checksummed &content, MemberData &data,
                     const Chain &chain)
{
    if (!data.broken() && !e.stopped() && !content.drain()) {
        e.error(chain, content.message());
        return false;
    }
    const bool broken = data.broken();
    const std::string late = data.skip_rest();
    if (!late.empty())
        e.error(chain, late);
    return !broken && late.empty() && !e.stopped();
}

// The single file a stream expands to, content read from data: the
// archive it holds, examined as if the stream were it, or a member named
// for the stream.
bool examine_expanded(Examiner &e, Checksummed &content, MemberData &data,
                      const std::string &name, Chain &chain)
{
    search::Peeked peeked(content, examine::head_size);
    if (!peeked.failed() && examine::archive_magic(peeked.head())) {
        // Its members are held to the size limit, not the whole.
        data.set_limit(std::numeric_limits<uint64_t>::max());
        open_archive(e, peeked, chain);
        return finish_expanded(e, content, data, chain);
    }
    chain.push_back(name);
    e.member();
    if (peeked.failed())
        e.error(chain, peeked.message());
    else
        e.examine(peeked, chain);
    const bool read =
        !peeked.failed() && finish_expanded(e, content, data, chain);
    chain.pop_back();
    return read;
}

// The error of a gzip stream whose trailer does not fit what it expanded
// to; only a stream of gzip alone has its trailer in reader's bytes.
bool gzip_alone(archive *a)
{
    return archive_filter_count(a) == 2 &&
           archive_filter_code(a, 0) == ARCHIVE_FILTER_GZIP;
}

void check_gzip(Examiner &e, ArchiveReader &reader, const Checksummed &content,
                const Chain &chain)
{
    archive *a = reader.get();
    if (!gzip_alone(a) || !content.whole())
        return;
    const la_int64_t end = archive_filter_bytes(a, -1);
    if (end < static_cast<la_int64_t>(gzip_trailer_size))
        return;
    const std::string trailer = reader.held_at(
        static_cast<uint64_t>(end) - gzip_trailer_size, gzip_trailer_size);
    if (std::string damage =
            gzip_damage(trailer, content.crc(), content.size());
        !damage.empty())
        e.error(chain, std::move(damage));
}

// An empty stream: its single file, empty.
void examine_empty(Examiner &e, Chain &chain)
{
    chain.push_back(single_name(chain.back(), nullptr));
    e.member();
    search::MemorySource none({});
    e.examine(none, chain);
    chain.pop_back();
}

} // namespace

void examine_archive(Examiner &e, Source &source, Chain &chain)
{
    // An rpm's headers are read ahead, a step at a time as their sizes
    // tell, to be searched as what the package says of itself.
    std::vector<std::unique_ptr<search::Peeked>> ahead;
    ahead.push_back(
        std::make_unique<search::Peeked>(source, examine::head_size));
    for (uint64_t size = 0;;) {
        const std::string_view held = ahead.back()->head();
        size = examine::rpm_magic(held) ? rpm_headers_size(held) : 0;
        if (size <= held.size() || size > rpm_headers_most ||
            ahead.back()->failed() || ahead.size() > 3)
            break;
        ahead.push_back(std::make_unique<search::Peeked>(
            *ahead.back(), static_cast<size_t>(size)));
    }
    const std::string_view held = ahead.back()->head();
    if (const uint64_t size = rpm_headers_size(held);
        size > 0 && size <= held.size())
        search_said(e, chain, "rpm-header", held.substr(0, size));
    else if (examine::rpm_magic(held))
        e.error(chain, "rpm headers past " +
                           std::to_string(rpm_headers_most >> 20) +
                           " MiB, or cut short");
    open_archive(e, *ahead.back(), chain);
}

void examine_seekable(Examiner &e, Source &source, Chain &chain)
{
    if (too_deep(e, chain, 1))
        return;
    SeekableReader reader;
    if (std::string message;
        !reader.hold(source, message) ||
        !reader.open(archive_read_support_format_7zip, message)) {
        e.error(chain, std::move(message));
        return;
    }
    const Examiner::Nested nested(e, 1);
    const std::unique_ptr<Members> members =
        members_of(e, reader.get(), chain, false);
    if (examine_members(e, *members, chain) == Ended::unopened)
        e.error(chain, *members->failure());
}

void examine_appended_zip(Examiner &e, const Source &source, Chain &chain)
{
    SeekableReader reader;
    if (e.stopped() || !reader.hold_file(source) || !reader.ends_with_zip())
        return;
    std::string message;
    if (too_deep(e, chain, 1))
        return;
    if (!reader.open(archive_read_support_format_zip_seekable, message)) {
        e.error(chain, "not read as a self-extracting zip (" + message + ")");
        return;
    }
    const Examiner::Nested nested(e, 1);
    const std::unique_ptr<Members> members =
        members_of(e, reader.get(), chain, false);
    if (examine_members(e, *members, chain) == Ended::unopened)
        e.error(chain, *members->failure());
}

void examine_stream(Examiner &e, Source &source, Chain &chain)
{
    // A window past the memory bound is refused before a decoder takes it.
    search::Peeked head(source, examine::head_size);
    if (const uint64_t window = zstd_window(head.head());
        window > zstd_window_most) {
        e.error(chain, zstd_window_message(window));
        return;
    }
    const uint64_t dictionary = decoder_memory(head.head());
    const DecoderShare share(std::min(dictionary, dictionary_most));
    // So is a later frame's, as the decoder reaches it.
    ZstdFrames frames(head);
    ArchiveReader reader(frames);
    if (std::string message; !reader.open(true, message)) {
        if (reader.empty_stream())
            examine_empty(e, chain);
        else
            e.error(chain, std::move(message));
        return;
    }
    archive *a = reader.get();
    // Streams inside streams are peeled at once, each a level, with the
    // archive or the single file they hold.
    const auto filters =
        static_cast<size_t>(std::max(archive_filter_count(a) - 1, 0));
    const size_t levels = std::max<size_t>(filters, 1);
    if (too_deep(e, chain, levels))
        return;
    const Examiner::Nested nested(e, levels);
    {
        const std::unique_ptr<Members> members =
            members_of(e, a, chain, filters > 0);
        std::string name;
        if (!members->next(name)) {
            e.error(chain, members->failure().value_or("failed to read"));
            return;
        }
        if (dictionary > dictionary_most)
            members->data().hold_to(dictionary_most,
                                    dictionary_message(dictionary));
        Checksummed content(members->data(), gzip_alone(a));
        if (!examine_expanded(e, content, members->data(), name, chain))
            return;
        if (e.stopped())
            return;
        if (members->next(name) || members->failure()) {
            e.error(chain, members->failure().value_or("failed to read"));
            return;
        }
        check_gzip(e, reader, content, chain);
    }
    // What follows the compressed stream.
    search_after_end(e, reader, chain);
}

} // namespace dirwarp::tool::unpack
