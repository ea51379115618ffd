# SPDX-License-Identifier: ISC
"""The shared tables of cases through the Python module: every map made from
bytes, from str and from the environment, every name as bytes and as str."""

import os

import pytest

import dirwarp
from casefile import UNSET, refused_cases, rewrite_cases

REWRITE = rewrite_cases()
REFUSED = refused_cases()


def case_id(case):
    return f"line{case[0]}"


def element(number):
    return number or None


@pytest.fixture
def environ_map(monkeypatch):
    """Map.from_environ() with BUILD_PATH_PREFIX_MAP set to value, or unset
    for UNSET."""

    def make(value):
        if value == UNSET:
            monkeypatch.delitem(os.environb, b"BUILD_PATH_PREFIX_MAP", raising=False)
        else:
            monkeypatch.setitem(os.environb, b"BUILD_PATH_PREFIX_MAP", value)
        return dirwarp.Map.from_environ()

    return make


def maps_of(value, environ_map):
    """The map of value made each way the module offers."""
    if value == UNSET:
        return [environ_map(value)]
    return [dirwarp.Map(value), dirwarp.Map(os.fsdecode(value)), environ_map(value)]


@pytest.mark.parametrize("case", REWRITE, ids=case_id)
def test_rewrite(case, environ_map):
    _, value, name, strings, strings_element, paths, paths_element = case
    for m in maps_of(value, environ_map):
        assert m.is_set == (value != UNSET)
        for given, want_strings, want_paths in (
            (name, strings, paths),
            (os.fsdecode(name), os.fsdecode(strings), os.fsdecode(paths)),
        ):
            assert m.strings(given) == want_strings
            assert m.paths(given) == want_paths
            assert tuple(m.explain(given)) == (
                want_strings,
                element(strings_element),
                want_paths,
                element(paths_element),
            )


@pytest.mark.parametrize("case", REFUSED, ids=case_id)
def test_refused(case, environ_map):
    _, value, code, number, byte, description = case
    attempts = [
        (lambda: dirwarp.Map(value), value),
        (lambda: dirwarp.Map(os.fsdecode(value)), os.fsdecode(value)),
    ]
    # No environment string can hold a NUL.
    if b"\0" not in value:
        attempts.append((lambda: environ_map(value), os.fsdecode(value)))
    for attempt, given in attempts:
        with pytest.raises(dirwarp.MapError) as refused:
            attempt()
        e = refused.value
        assert str(e) == os.fsdecode(description)
        assert e.code == dirwarp.ErrorCode[code]
        assert e.code.name == code
        assert (e.element, e.byte) == (number, element(byte))
        assert e.value == given
        assert type(e.value) is type(given)
