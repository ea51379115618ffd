// SPDX-License-Identifier: ISC
//
// path.cpp - the forward split, the prefix test, the remainder and the join.

#include "path.hpp"

namespace dirwarp::paths {

namespace {

// Empty pieces (from "//" runs and the ends) and "." pieces stand for
// nothing.
bool is_filler(std::string_view piece)
{
    return piece.empty() || piece == ".";
}

// The bytes of rest up to its first "/", or all of them.
std::string_view first_piece(std::string_view rest)
{
    return rest.substr(0, rest.find('/'));
}

// Removes the first piece of rest and the single "/" that ends it, if any;
// returns the piece.
std::string_view take_first_piece(std::string_view &rest)
{
    const size_t slash = rest.find('/');
    const std::string_view piece = rest.substr(0, slash);
    rest.remove_prefix(slash == std::string_view::npos ? rest.size()
                                                       : slash + 1);
    return piece;
}

// The component that the first byte of a whole path stands for, if any: a
// leading "/" is ROOT, and a leading "." piece of a relative path is DOT; a
// "." anywhere else counts for nothing.
std::optional<ComponentKind> leading_kind(std::string_view path)
{
    if (path.starts_with('/'))
        return ComponentKind::ROOT;
    if (path == "." || path.starts_with("./"))
        return ComponentKind::DOT;
    return std::nullopt;
}

// Where the components of base end in path.
struct Match {
    ComponentCursor at; // right behind the last matched component
    size_t matched;     // components of base, all matched
};

// The match of base in path, or nothing when they differ first.  The
// cursor is copied to look one component ahead, so that it stays right
// behind the last matched component.
std::optional<Match> match_position(std::string_view path,
                                    std::string_view base)
{
    Match m{path_components(path), 0};
    ComponentCursor base_at = path_components(base);
    for (;; ++m.matched) {
        ComponentCursor ahead = m.at;
        const std::optional<PathComponent> want = base_at.next();
        if (!want)
            return m;
        const std::optional<PathComponent> have = ahead.next();
        if (!have || !(*have == *want))
            return std::nullopt;
        m.at = ahead;
    }
}

} // namespace

std::optional<PathComponent> ComponentCursor::next()
{
    if (phase == Phase::START) {
        phase = Phase::BODY;
        if (const auto kind = leading_kind(rest)) {
            const std::string_view span = rest.substr(0, 1);
            rest.remove_prefix(1);
            return PathComponent{*kind, span};
        }
    }
    while (phase == Phase::BODY) {
        if (rest.empty()) {
            phase = Phase::DONE;
            break;
        }
        const std::string_view piece = take_first_piece(rest);
        if (is_filler(piece))
            continue;
        return PathComponent{
            piece == ".." ? ComponentKind::DOTDOT : ComponentKind::NAME, piece};
    }
    return std::nullopt;
}

bool path_starts_with(std::string_view path, std::string_view base)
{
    return match_position(path, base).has_value();
}

std::optional<std::string_view> path_strip_prefix(std::string_view path,
                                                  std::string_view base)
{
    const std::optional<Match> m = match_position(path, base);
    if (!m)
        return std::nullopt;
    return path_remainder(path, m->at, m->matched);
}

std::string_view path_remainder(std::string_view path, ComponentCursor at,
                                size_t matched)
{
    std::string_view rest = at.rest;

    // After a matched component, the separators and "." pieces that lead to
    // the next one go.
    if (matched > 0)
        while (!rest.empty() && is_filler(first_piece(rest)))
            take_first_piece(rest);

    // Trailing "/" and "." pieces always go, but with an empty base the
    // byte of a leading ROOT or DOT stays.
    const size_t floor = matched == 0 && leading_kind(path) ? 1 : 0;
    while (rest.size() > floor) {
        const size_t slash = rest.rfind('/');
        const bool inside = slash != std::string_view::npos && slash >= floor;
        const std::string_view piece = rest.substr(inside ? slash + 1 : floor);
        if (!is_filler(piece))
            break;
        rest.remove_suffix(piece.size() + (inside ? 1 : 0));
    }
    return rest;
}

std::string path_join(std::string_view base, std::string_view tail)
{
    const JoinPieces p = path_join_pieces(base, tail);
    std::string joined;
    joined.reserve(p.head.size() + p.sep.size() + p.tail.size());
    joined.append(p.head).append(p.sep).append(p.tail);
    return joined;
}

} // namespace dirwarp::paths
