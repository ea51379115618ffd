# SPDX-License-Identifier: ISC
"""install_dir.py PREFIX - prints where, below PREFIX, this interpreter
looks for modules: of its site directories under PREFIX, the one fewest
directories down (on Debian, lib/python3.11/dist-packages for /usr/local,
lib/python3/dist-packages for /usr); for a prefix it does not look in,
the standard layout lib/pythonX.Y/site-packages, where PYTHONPATH can
name it."""

import os
import site
import sys
import sysconfig


def below(path, prefix):
    relative = os.path.relpath(path, prefix)
    return None if relative == os.pardir or relative.startswith(os.pardir + os.sep) else relative


def main():
    prefix = os.path.normpath(sys.argv[1])
    found = [r for r in (below(d, prefix) for d in site.getsitepackages()) if r]
    if found:
        # min keeps the first of equals, in the interpreter's own order.
        print(min(found, key=lambda r: r.count(os.sep)))
        return
    standard = sysconfig.get_path("platlib", "posix_prefix", vars={"platbase": prefix, "base": prefix})
    print(below(standard, prefix))


main()
