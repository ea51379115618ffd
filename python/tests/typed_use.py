# SPDX-License-Identifier: ISC
"""Uses of the module that mypy --strict must accept with the stubs, each
result given the type the stubs promise (test_typing.py checks them)."""

import pathlib

import dirwarp

m: dirwarp.Map = dirwarp.Map("/src=/home/u/proj")
text: str = m.strings("/home/u/proj/a.c")
data: bytes = m.paths(b"/home/u/proj/a.c")
from_path: str = m.paths(pathlib.Path("/home/u/proj"))
why: dirwarp.Explanation[str] = m.explain("/home/u/proj")
element: int | None = why.strings_element
same: bool = m == dirwarp.Map.from_environ()
key: int = hash(m)
count: int = len(m)
pairs: list[tuple[str, str]] | list[tuple[bytes, bytes]] = m.pairs
side: str = dirwarp.encode_side("a:b")
warnings: list[str] = m.check()
origins: list[tuple[bytes, int, bool, bool]] = m.unmap(b"/src/a.c")
try:
    dirwarp.Map("/x")
except dirwarp.MapError as e:
    code: dirwarp.ErrorCode | int | None = e.code
    where: int | None = e.element
