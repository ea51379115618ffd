# SPDX-License-Identifier: ISC
"""Rewrite names by BUILD_PATH_PREFIX_MAP as a build tool would."""
import os

import dirwarp

# The build tree shows as /src, a cache whose name holds a ":" as /deps:
# encode_side escapes the bytes that mean something in a map.
pairs = [("/src", "/home/u/proj"), ("/deps", "/home/u/cache:1")]
os.environ["BUILD_PATH_PREFIX_MAP"] = ":".join(
    dirwarp.encode_side(new) + "=" + dirwarp.encode_side(old) for new, old in pairs
)

m = dirwarp.Map.from_environ()
print(os.environ["BUILD_PATH_PREFIX_MAP"], len(m), m.is_set)
print(m.strings("/home/u/proj/main.c"))  # str in, str out
print(m.paths(b"/home/u/proj//lib/./x.c/"))  # bytes in, bytes out
print(os.fsencode(m.strings(os.fsdecode(b"/home/u/cache:1/\xff.h"))))  # any bytes survive
print(m.explain("/home/u/project/a.c"))  # no element matched
print(m.explain("/home/u/cache:1/zlib"))

try:
    dirwarp.Map("/src=/home/u/proj:oops")
except dirwarp.MapError as e:
    print(f"refused: {e} (element {e.element}, {e.code.name})")
