# SPDX-License-Identifier: ISC
"""The extension module dirwarp for pip, on the stable ABI: CMake builds
the library's archive (libdirwarp.a, which exports the dirwarp_ functions
alone) with the project's own rules, and the module is linked with it, so
that it needs no libdirwarp.so.0 at run time.  The stubs go with it.

The wheel is the same whatever directory it is built in: the compilers are
told to write the tree as /usr/src/dirwarp (pip builds in place, or in a
copy of its own under a random name), and the files' times in the wheel
are those of CHANGELOG's newest entry unless SOURCE_DATE_EPOCH says
otherwise, as for the Debian packages."""

import email.utils
import os
import pathlib
import re
import shlex
import shutil
import subprocess

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent
# What the compilers write for ROOT, in names and as the directory they ran
# in.
SOURCE_NAME = "/usr/src/dirwarp"


def release_time():
    """The time of CHANGELOG's newest entry, in seconds, as a string."""
    text = (ROOT / "CHANGELOG").read_text(encoding="utf-8")
    date = re.search(r"^ -- .*?>  (.+)$", text, re.M).group(1)
    return str(int(email.utils.parsedate_to_datetime(date).timestamp()))


def prefix_maps(build):
    """The options that make GCC and Clang write ROOT as SOURCE_NAME, and
    the build directory below it as it lies below ROOT (or as
    SOURCE_NAME/build where it lies elsewhere).  GCC takes the last that
    matches, Clang the longest, so the longer goes last."""
    try:
        named = SOURCE_NAME + "/" + str(build.relative_to(ROOT))
    except ValueError:
        named = SOURCE_NAME + "/build"
    return ["-ffile-prefix-map=%s=%s" % (ROOT, SOURCE_NAME),
            "-ffile-prefix-map=%s=%s" % (build, named)]


class BuildWithLibrary(build_ext):
    def run(self):
        build = pathlib.Path(self.build_temp).resolve()
        maps = prefix_maps(build)
        library = build / "libdirwarp"
        # CMake puts the flags into the command lines as they are, which
        # a shell then splits.
        flags = " ".join(shlex.quote(m) for m in maps)
        options = ["-DCMAKE_BUILD_TYPE=Release", "-DDIRWARP_PROGRAMS=OFF", "-DDIRWARP_INSTALL=OFF",
                   "-DDIRWARP_PYTHON=OFF"]
        env = dict(os.environ)
        for variable in ("CFLAGS", "CXXFLAGS"):
            env[variable] = (env.get(variable, "") + " " + flags).strip()
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(library), *options], check=True,
                       env=env)
        subprocess.run(["cmake", "--build", str(library), "--target", "dirwarp_static"],
                       check=True)
        for extension in self.extensions:
            extension.extra_objects.append(str(library / "lib" / "libdirwarp.a"))
            extension.extra_compile_args.extend(maps)
        super().run()
        # The stub beside the module and as the stub-only package, as
        # cmake --install puts them (python/CMakeLists.txt says why).
        out = pathlib.Path(self.get_ext_fullpath("dirwarp")).parent
        os.makedirs(out / "dirwarp-stubs", exist_ok=True)
        shutil.copyfile(ROOT / "python" / "dirwarp.pyi", out / "dirwarp.pyi")
        shutil.copyfile(ROOT / "python" / "dirwarp.pyi", out / "dirwarp-stubs" / "__init__.pyi")


os.environ.setdefault("SOURCE_DATE_EPOCH", release_time())
setup(
    ext_modules=[
        Extension("dirwarp", sources=["python/dirwarp.c"], include_dirs=["lib/include"],
                  libraries=["stdc++"], py_limited_api=True)
    ],
    cmdclass={"build_ext": BuildWithLibrary},
    options={"bdist_wheel": {"py_limited_api": "cp310"}},
)
