# SPDX-License-Identifier: ISC
"""The shared tables of cases, tests/cases/*.tsv, as bytes."""

import pathlib
import re

CASES = pathlib.Path(__file__).resolve().parents[2] / "tests" / "cases"

_ESCAPE = re.compile(rb"\\(x[0-9A-Fa-f]{2}|.)", re.DOTALL)
_PLAIN = {b"\\": b"\\", b"t": b"\t", b"n": b"\n", b"r": b"\r"}


def unescape(field):
    """A field with \\\\ \\t \\n \\r and \\xHH written as the bytes they stand for."""

    def one(match):
        escape = match.group(1)
        if escape.startswith(b"x") and len(escape) == 3:
            return bytes([int(escape[1:], 16)])
        if escape not in _PLAIN:
            raise ValueError(f"unknown escape {match.group(0)!r} in a case file")
        return _PLAIN[escape]

    if field.endswith(b"\\") and not field.endswith(b"\\\\"):
        raise ValueError(f"field {field!r} ends in a lone backslash")
    return _ESCAPE.sub(one, field)


def rows(name, width):
    """(line number, fields) of each case of tests/cases/NAME, which must
    have width fields."""
    path = CASES / name
    for number, line in enumerate(path.read_bytes().split(b"\n"), 1):
        if not line or line.startswith(b"#"):
            continue
        fields = line.split(b"\t")
        if len(fields) != width:
            raise ValueError(f"{path}:{number}: {len(fields)} fields, not {width}")
        yield number, [unescape(f) for f in fields]


UNSET = b"@unset"


def rewrite_cases():
    """(line, map, name, strings, strings_element, paths, paths_element) of
    rewrite.tsv; elements are int, 0 for none, and map is UNSET for an unset
    variable."""
    return [
        (number, m, name, s, int(se), p, int(pe))
        for number, (m, name, s, se, p, pe) in rows("rewrite.tsv", 6)
    ]


def refused_cases():
    """(line, map, code name, element, byte, description) of refused.tsv."""
    return [
        (number, m, code.decode(), int(element), int(byte), text)
        for number, (m, code, element, byte, text) in rows("refused.tsv", 5)
    ]
