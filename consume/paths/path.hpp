// SPDX-License-Identifier: ISC
//
// path.hpp - paths read as sequences of components, purely textually.
//
// "/" is the only separator; nothing consults the file system and ".." is
// never folded.  Components and remainders are views into the paths they
// come from; only path_join allocates.

#ifndef DIRWARP_PATHS_PATH_HPP
#define DIRWARP_PATHS_PATH_HPP

#include <optional>
#include <string>
#include <string_view>

namespace dirwarp::paths {

enum class ComponentKind { ROOT, DOT, DOTDOT, NAME };

struct PathComponent {
    ComponentKind kind;
    std::string_view span; // the bytes of the path it stands for

    // Kinds compare alone, except that NAMEs also compare by their bytes.
    friend bool operator==(const PathComponent &a, const PathComponent &b)
    {
        return a.kind == b.kind &&
               (a.kind != ComponentKind::NAME || a.span == b.span);
    }
};

// The forward split of one path.  A small value: copy it to look ahead.
struct ComponentCursor {
    enum class Phase { START, BODY, DONE };

    std::string_view rest; // bytes not yet consumed
    Phase phase = Phase::START;

    explicit ComponentCursor(std::string_view path) : rest(path) {}

    // The next component, or nothing once the path is exhausted.
    std::optional<PathComponent> next();
};

// The components of path, one per call of next() on the result.
inline ComponentCursor path_components(std::string_view path)
{
    return ComponentCursor(path);
}

// Whether the components of base equal the leading components of path.
bool path_starts_with(std::string_view path, std::string_view base);

// What path holds after its leading components equal to base, without "/"
// and "." pieces at either end; nothing when base does not match.  For an
// empty base only the trailing ones go: a leading "/" or "./" remains.
std::optional<std::string_view> path_strip_prefix(std::string_view path,
                                                  std::string_view base);

// What path holds behind at, a cursor on path right behind its first
// matched components: path_strip_prefix's remainder for a base of that
// many components.
std::string_view path_remainder(std::string_view path, ComponentCursor at,
                                size_t matched);

// tail appended to base with one "/" between, unless base is empty or ends
// in "/"; an absolute tail replaces base.  Nothing is normalised.
std::string path_join(std::string_view base, std::string_view tail);

// What path_join puts together, in order, as views into base and tail (sep
// is "/" or empty), for callers that write the pieces where they like.
struct JoinPieces {
    std::string_view head;
    std::string_view sep;
    std::string_view tail;
};
// In line: a stream of names calls it once a name.
inline JoinPieces path_join_pieces(std::string_view base, std::string_view tail)
{
    if (tail.starts_with('/'))
        return JoinPieces{base.substr(0, 0), "", tail};
    const bool separate = !base.empty() && !base.ends_with('/');
    return JoinPieces{base, separate ? "/" : "", tail};
}

} // namespace dirwarp::paths

#endif
