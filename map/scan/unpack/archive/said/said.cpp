// SPDX-License-Identifier: ISC
//
// said.cpp - the search of what a container says, its findings placed by
// offset in what says it.

#include "scan/unpack/archive/said/said.hpp"

#include "search/search.hpp"

#include <string>

namespace dirwarp::tool::unpack {

namespace {

class Said final : public search::Sink {
  public:
    Said(examine::Examiner &e, const search::Chain &chain,
         std::string_view where)
        : e_(e), chain_(chain), where_(where)
    {
    }

    void read(std::string_view /*bytes*/) override {}
    // Plain bytes still move the offset: after 10 plain bytes and a find of 4, the finding is
    // placed at 10 and what follows begins at 14.
    void plain(std::string_view bytes) override { offset_ += bytes.size(); }
    void name(std::string_view text) override { name_ = text; }

    void found(std::string_view bytes, size_t element) override
    {
        search::Finding f;
        f.path = chain_;
        f.offset = offset_;
        f.section = where_;
        f.kind = search::Kind::data;
        f.element = element;
        // The text last given to name(), kept only as a view, so it must still be valid when
        // found() runs.
        f.text = name_;
        e_.describe(f);
        e_.finding(std::move(f));
        // Moved on only now, so that the finding above keeps the offset of its first byte.
        offset_ += bytes.size();
    }

  private:
    examine::Examiner &e_;
    // The chain and where_ are borrowed, not copied; search_said's sink lives for one call only.
    const search::Chain &chain_;
    std::string_view where_;
    std::string_view name_;
    uint64_t offset_ = 0;
};

} // namespace

void search_said(examine::Examiner &e, const search::Chain &chain,
                 std::string_view where, std::string_view bytes)
{
    search::MemorySource source(bytes);
    Said said(e, chain, where);
    search::search(source, *e.sought().keys, said, e.buffer());
}

} // namespace dirwarp::tool::unpack
