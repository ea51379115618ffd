// SPDX-License-Identifier: ISC
//
// baseline.hpp - the findings a project accepts for now, in a file: read
// to judge a run's findings by (--baseline), written from a run's
// (--write-baseline).
//
// The file is JSON Lines, one entry a line, sorted by key, so that the
// diff of a baseline in a review says which findings came and went:
//
//   {"dirwarp-map-baseline":1}
//   {"path":["a.deb","data.tar.xz","./usr/bin/x"],"section":".debug_str",
//    "kind":"debug-info","prefix":"/b","text":"/b/x.c","count":2,"reason":""}
//
// (each entry on one line).  count is how many findings the key had;
// reason is the project's own, kept when the baseline is written again.

#ifndef DIRWARP_TOOL_SCAN_BASELINE_BASELINE_HPP
#define DIRWARP_TOOL_SCAN_BASELINE_BASELINE_HPP

#include "scan/baseline/fingerprint.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace dirwarp::tool::baseline {

struct Entry {
    Key key;
    uint64_t count = 1;
    std::string reason;
};

// An entry the run did not find count times.
struct Left {
    const Entry *entry;
    uint64_t absent; // how many of its findings were not found
    bool stale;      // none was: it matches nothing any more
};

// A baseline read, and what a run found of it.  judge may be called from
// several threads at once.
class Baseline {
  public:
    // The entries of the file named path; nullopt when it cannot be read
    // or is not a baseline, with why in error ("FILE:3: no \"kind\"").
    static std::optional<Baseline> read(const std::string &path,
                                        std::string &error);

    // The entries of text, a baseline's content, as read() takes them.
    static std::optional<Baseline> parse(std::string_view text,
                                         std::string &error);

    // Whether f is one of the findings the baseline accepts: unchanged
    // while its key has findings left to match, new after.
    State judge(const search::Finding &f);

    // After the run: the entries not wholly found, in the file's order.
    [[nodiscard]] std::vector<Left> left() const;

    // The reason recorded for key, or "".
    [[nodiscard]] std::string reason_of(const Key &k) const;

  private:
    Baseline() = default;
    // The index of key's entry, or entries_.size().
    [[nodiscard]] size_t find(const Key &k) const;

    std::vector<Entry> entries_; // sorted by key, keys unique
    std::vector<uint64_t> matched_;
    std::unique_ptr<std::mutex> mutex_ = std::make_unique<std::mutex>();
};

// The findings of a run, counted by key, for --write-baseline.  add may be
// called from several threads at once.
class Recorder {
  public:
    void add(const search::Finding &f);

    // Writes the baseline to path, replacing the file as a whole (its
    // rights kept), each entry's reason taken from reasons where it has
    // one; false with why in error.
    bool write(const std::string &path, const Baseline *reasons,
               std::string &error) const;

    // The baseline's text.
    [[nodiscard]] std::string text(const Baseline *reasons) const;

  private:
    mutable std::mutex mutex_;
    std::map<Key, uint64_t> counts_;
};

} // namespace dirwarp::tool::baseline

#endif
