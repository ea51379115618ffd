# SPDX-License-Identifier: ISC
"""The module agrees with dirwarp-strings and dirwarp-paths, run as programs
(their paths in DIRWARP_STRINGS and DIRWARP_PATHS), over random maps and
names."""

import os
import random
import subprocess

import pytest

import dirwarp

TOOLS = {rule: os.environ.get(variable) for rule, variable in (("strings", "DIRWARP_STRINGS"), ("paths", "DIRWARP_PATHS"))}
pytestmark = pytest.mark.skipif(
    not all(TOOLS.values()), reason="DIRWARP_STRINGS and DIRWARP_PATHS name the programs"
)

# Pieces that meet the rules' edges: separators, "." and ".." pieces,
# escapes, bad escapes, and bytes that are no text.
SIDE_PIECES = [b"/", b"/", b"a", b"b", b"/a", b".", b"..", b"//", b"%.", b"%+", b"%#", b"\xff"]
BAD_PIECES = [b"%", b"%x", b"%%"]
NAME_PIECES = [b"/", b"/", b"a", b"b", b"/a", b"/b", b".", b"..", b"//", b":", b"=", b"%", b"\xff", b" "]


def random_side(rng):
    pieces = rng.choices(SIDE_PIECES, k=rng.randrange(4))
    if rng.random() < 0.03:
        pieces.insert(rng.randrange(len(pieces) + 1), rng.choice(BAD_PIECES))
    return b"".join(pieces)


def random_map(rng):
    elements = []
    for _ in range(rng.randrange(1, 5)):
        if rng.random() < 0.03:
            elements.append(random_side(rng))  # no "="
        elif rng.random() < 0.03:
            elements.append(b"=".join(random_side(rng) for _ in range(3)))
        else:
            elements.append(random_side(rng) + b"=" + random_side(rng))
    return b":".join(elements)


def run(rule, value, names):
    """What the tool prints for names, one line each, or None when it
    refuses value."""
    done = subprocess.run(
        [TOOLS[rule], *names],
        env={"BUILD_PATH_PREFIX_MAP": value},
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        check=False,
    )
    if done.returncode == 1 and done.stdout == b"":
        return None
    assert done.returncode == 0, (value, done.stderr)
    lines = done.stdout.split(b"\n")
    assert lines.pop() == b""
    return lines


def test_random_sweep_agrees_with_both_tools():
    rng = random.Random(2026)
    refused = agreed = 0
    for _ in range(400):
        value = random_map(rng)
        # A name that begins with "-" selects the stdin mode of
        # dirwarp-strings; the tables cover such names.
        names = [b"".join(rng.choices(NAME_PIECES, k=rng.randrange(7))) for _ in range(40)]
        names = [n for n in names if not n.startswith(b"-")]
        try:
            m = dirwarp.Map(value)
        except dirwarp.MapError:
            m = None
        for rule in ("strings", "paths"):
            printed = run(rule, value, names)
            if m is None:
                assert printed is None, value
                refused += 1
                continue
            assert printed is not None, value
            mine = [getattr(m, rule)(name) for name in names]
            assert mine == printed, value
            text = [getattr(m, rule)(os.fsdecode(name)) for name in names]
            assert [os.fsencode(t) for t in text] == printed, value
            agreed += len(names)
    # The sweep must have reached both outcomes.
    assert refused > 20 and agreed > 10000


def unquote(text):
    """The bytes of a name as dirwarp-map quotes it."""
    assert text.startswith(b'"') and text.endswith(b'"'), text
    out = bytearray()
    body = text[1:-1]
    i = 0
    while i < len(body):
        c = body[i : i + 1]
        i += 1
        if c != b"\\":
            out += c
            continue
        e = body[i : i + 1]
        if e.isdigit():
            out.append(int(body[i : i + 3], 8))
            i += 3
        else:
            out += {b"n": b"\n", b"t": b"\t", b"r": b"\r"}.get(e, e)
            i += 1
    return bytes(out)


def dirwarp_map_unmap(value, names):
    """What dirwarp-map unmap lists for each name, as Map.unmap gives it."""
    program = os.path.join(os.path.dirname(TOOLS["strings"]), "dirwarp-map")
    done = subprocess.run(
        [program, "unmap", *names],
        env={"BUILD_PATH_PREFIX_MAP": value},
        stdout=subprocess.PIPE,
        check=True,
    )
    listed = []
    for line in done.stdout.split(b"\n")[:-1]:
        if not line.startswith(b"  "):
            listed.append([])
        elif line != b"  not produced by this map":
            quoted, _, rest = line[2:].rpartition(b", by element ")
            number, _, only = rest.partition(b", ")
            strings = only != b"dirwarp-paths only"
            paths = only != b"dirwarp-strings only"
            listed[-1].append((unquote(quoted), int(number), strings, paths))
    return listed


def test_unmap_agrees_with_dirwarp_map():
    rng = random.Random(24)
    found = 0
    for _ in range(150):
        value = random_map(rng)
        try:
            m = dirwarp.Map(value)
        except dirwarp.MapError:
            continue
        # Names the map makes, and others.
        made = [m.strings(source + b"/f") for _, source in m.pairs]
        names = made + [b"".join(rng.choices(NAME_PIECES, k=rng.randrange(5))) for _ in range(10)]
        names = [n for n in names if n and not n.startswith(b"-")]
        mine = [m.unmap(n) for n in names]
        assert mine == dirwarp_map_unmap(value, names), value
        found += sum(map(len, mine))
    assert found > 100
