# SPDX-License-Identifier: ISC
"""Rewrite path names by a BUILD_PATH_PREFIX_MAP, as dirwarp-strings and
dirwarp-paths do."""

import enum
import os
from typing import AnyStr, TypeVar, final, overload

# The type of the names in an Explanation: bound, not constrained as AnyStr
# is, which a tuple's self type cannot take.
_Name = TypeVar("_Name", bound=str | bytes)

__version__: str

class ErrorCode(enum.IntEnum):
    """Why a map value was refused: the codes of <dirwarp.h> without DIRWARP_."""

    ENOEQ = 1
    EMANYEQ = 2
    EESCAPE = 3
    EENDESCAPE = 4
    ENUL = 5

class MapError(ValueError):
    """A map value that breaks the format; str() says where and why."""

    element: int | None
    """The element at fault, counting non-empty ones from 1."""
    byte: int | None
    """The byte at fault, from 1 within the element; None when no single byte is."""
    reason: str | None
    """The rule broken, as text."""
    code: ErrorCode | int | None
    value: str | bytes | None
    """The value refused, as given."""

class Explanation(tuple[_Name, int | None, _Name, int | None]):
    """What both rules make of one name, and the element that decided each
    (from 1; None when none did)."""

    @property
    def strings(self) -> _Name: ...
    @property
    def strings_element(self) -> int | None: ...
    @property
    def paths(self) -> _Name: ...
    @property
    def paths_element(self) -> int | None: ...

@final
class Map:
    """A decoded BUILD_PATH_PREFIX_MAP value: an ordered list of pairs of a
    replacement prefix and a source prefix.  Immutable; may be shared
    between threads."""

    def __new__(cls, value: str | bytes) -> Map: ...
    # A name gives a result of its own type; a path-like object gives what
    # os.fspath() gives for it (str for a pathlib.Path).
    @classmethod
    def from_environ(cls) -> Map:
        """The map of the variable BUILD_PATH_PREFIX_MAP; is_set tells an
        unset variable from an empty one."""
    @property
    def is_set(self) -> bool:
        """False only for a map made by from_environ() from an unset variable."""
    @property
    def pairs(self) -> list[tuple[str, str]] | list[tuple[bytes, bytes]]:
        """(replacement, source) tuples in the order of the value; bytes for a
        map made from bytes, str otherwise."""
    @overload
    def strings(self, name: AnyStr) -> AnyStr: ...
    @overload
    def strings(self, name: os.PathLike[AnyStr]) -> AnyStr: ...
    @overload
    def paths(self, name: AnyStr) -> AnyStr: ...
    @overload
    def paths(self, name: os.PathLike[AnyStr]) -> AnyStr: ...
    @overload
    def explain(self, name: AnyStr) -> Explanation[AnyStr]: ...
    @overload
    def explain(self, name: os.PathLike[AnyStr]) -> Explanation[AnyStr]: ...
    def check(self) -> list[str]:
        """What is almost always a mistake in the elements of the map, as
        dirwarp-map check says it: one line a warning."""
    @overload
    def unmap(self, name: AnyStr) -> list[tuple[AnyStr, int, bool, bool]]:
        """The names this map rewrites into name, as dirwarp-map unmap lists
        them: (origin, element, strings, paths), the rightmost element
        first."""
    @overload
    def unmap(self, name: os.PathLike[AnyStr]) -> list[tuple[AnyStr, int, bool, bool]]: ...
    def __len__(self) -> int: ...
    def __eq__(self, other: object) -> bool:
        """Equal maps hold the same pairs, are both made from bytes or both
        not, and are both set or both unset."""
    def __hash__(self) -> int: ...

def encode_side(side: AnyStr, /) -> AnyStr:
    """side written so that a map decodes it back to the same bytes."""
