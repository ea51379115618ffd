#!/usr/bin/env python3
# SPDX-License-Identifier: ISC
#
# include_check.py - holds dirwarp-map's parts to the rows of parts.txt:
# every #include "..." under map/ is written from map/'s root and names a
# part its own part may use, every part's CMake target links only such
# parts, a row for a single file is still needed, and no header includes
# itself through others.
#
# usage: include_check.py MAP_DIR

import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
PART_CALL = re.compile(r"dirwarp_tool_part\(\s*(\w+)(.*?)\)", re.S)
LINK_CALL = re.compile(r"target_link_libraries\(\s*(dirwarp_tool_\w+)(.*?)\)", re.S)
SOURCE_SUFFIXES = {".cpp", ".hpp"}


def read_rows(root):
    """parts.txt as {folder or file: set of parts it may use}."""
    rows = {}
    for line in (root / "parts.txt").read_text().splitlines():
        words = line.split("#", 1)[0].split()
        if words:
            rows[words[0]] = set(words[1:])
    return rows


def part_of(name, parts):
    """The deepest part whose folder holds name: scan/report/x.cpp =>
    scan/report, scan/scan.cpp => scan; None outside every part."""
    folder = pathlib.PurePosixPath(name).parent
    while str(folder) != ".":
        if str(folder) in parts:
            return str(folder)
        folder = folder.parent
    return None


def outside_allowed(root, inc, allowed):
    """Whether inc is a header outside map/ that the row names, by its path
    from the project's root: apply's row "consume/paths/path.hpp" lets it
    include "path.hpp"."""
    return any(word.endswith(".hpp") and pathlib.PurePosixPath(word).name == inc
               and (root.parent / word).is_file() for word in allowed)


def may_use(user, used, rows):
    allowed = rows.get(user, set())
    return used == user or "*" in allowed or used in allowed


def sources(root):
    return sorted(p for p in root.rglob("*") if p.suffix in SOURCE_SUFFIXES)


def includes_of(root, path):
    return INCLUDE.findall(path.read_text(errors="replace"))


def check_includes(root, rows, parts, graph):
    """Each include against the row of its file, or of its file's part.
    Fills graph with the files each file includes."""
    faults = []
    used_beyond = {name: False for name in rows if name not in parts}
    for path in sources(root):
        name = path.relative_to(root).as_posix()
        user = name if name in rows else part_of(name, parts)
        graph[name] = []
        for inc in includes_of(root, path):
            if not (root / inc).is_file():
                if not outside_allowed(root, inc, rows.get(user, set())):
                    faults.append(f"{name}: includes \"{inc}\", not a file "
                                  "named from map/'s root")
                continue
            graph[name].append(inc)
            used = part_of(inc, parts)
            if user is None:
                faults.append(f"{name}: in no part of parts.txt")
                break
            if not may_use(user, used, rows):
                faults.append(f"{name}: includes \"{inc}\" of part {used}, "
                              f"which {user} may not use")
            if user == name and not may_use(part_of(name, parts), used, rows):
                used_beyond[name] = True
    for name, needed in used_beyond.items():
        if not needed and "*" not in rows[name]:
            faults.append(f"parts.txt: the row of {name} is no longer "
                          "needed: its part's row allows all it includes")
    return faults


def check_targets(root, rows, parts):
    """What each part's target links, in its dirwarp_tool_part() call or
    a target_link_libraries() of its own, against the rows of the parts
    its sources are in."""
    faults = []
    targets = {}  # target => (its folder, the parts of its sources)
    links = []  # (CMakeLists.txt, target, what it links)
    for cmake in sorted(root.rglob("CMakeLists.txt")):
        folder = cmake.parent.relative_to(root).as_posix()
        text = re.sub(r"#.*", "", cmake.read_text())
        for name, rest in PART_CALL.findall(text):
            words = rest.split()
            uses = words.index("USES") if "USES" in words else len(words)
            listed = words[1:uses] if words[:1] == ["SOURCES"] else []
            source_parts = {folder}
            for src in listed:
                path = (cmake.parent / src).resolve().relative_to(root.resolve())
                source_parts.add(part_of(path.as_posix(), parts) or folder)
            targets["dirwarp_tool_" + name] = (folder, source_parts)
            links.append((cmake, "dirwarp_tool_" + name, words[uses + 1:]))
        for target, rest in LINK_CALL.findall(text):
            links.append((cmake, target, rest.split()))
    for cmake, target, libs in links:
        folder, source_parts = targets.get(target, (None, set()))
        for lib in libs:
            if not lib.startswith("dirwarp_tool_"):
                continue
            used = targets.get(lib, (None,))[0]
            for user in sorted(source_parts):
                if used is None or not may_use(user, used, rows):
                    faults.append(f"{cmake.relative_to(root)}: the target of "
                                  f"{folder} links {lib} (part {used}), "
                                  f"which {user} may not use")
    return faults


def check_cycles(graph):
    """A fault for each cycle of includes met, shown from its first file."""
    faults = []
    state = {}  # 1 while on the path, 2 once all below is seen
    path = []

    def visit(name):
        state[name] = 1
        path.append(name)
        for inc in graph.get(name, []):
            if state.get(inc) == 1:
                cycle = path[path.index(inc):] + [inc]
                faults.append("a cycle of includes: " + " -> ".join(cycle))
            elif inc not in state:
                visit(inc)
        path.pop()
        state[name] = 2

    for name in sorted(graph):
        if name not in state:
            visit(name)
    return faults


def main():
    if len(sys.argv) != 2:
        print("usage: include_check.py MAP_DIR", file=sys.stderr)
        return 2
    root = pathlib.Path(sys.argv[1])
    rows = read_rows(root)
    parts = {name for name in rows if (root / name).is_dir()}
    graph = {}
    faults = (check_includes(root, rows, parts, graph) +
              check_targets(root, rows, parts) + check_cycles(graph))
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
