# SPDX-License-Identifier: ISC
"""The extension module dirwarp for pip, on the stable ABI: CMake builds
the library's archive (libdirwarp.a, which exports the dirwarp_ functions
alone) with the project's own rules, and the module is linked with it, so
that it needs no libdirwarp.so.0 at run time.  The stubs go with it."""

import os
import pathlib
import shutil
import subprocess

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


class BuildWithLibrary(build_ext):
    def run(self):
        build = pathlib.Path(self.build_temp).resolve() / "libdirwarp"
        options = ["-DCMAKE_BUILD_TYPE=Release", "-DDIRWARP_PROGRAMS=OFF", "-DDIRWARP_INSTALL=OFF",
                   "-DDIRWARP_PYTHON=OFF"]
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), *options], check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "dirwarp_static"], check=True)
        for extension in self.extensions:
            extension.extra_objects.append(str(build / "lib" / "libdirwarp.a"))
        super().run()
        # The stub beside the module and as the stub-only package, as
        # cmake --install puts them (python/CMakeLists.txt says why).
        out = pathlib.Path(self.get_ext_fullpath("dirwarp")).parent
        os.makedirs(out / "dirwarp-stubs", exist_ok=True)
        shutil.copyfile(ROOT / "python" / "dirwarp.pyi", out / "dirwarp.pyi")
        shutil.copyfile(ROOT / "python" / "dirwarp.pyi", out / "dirwarp-stubs" / "__init__.pyi")


setup(
    ext_modules=[
        Extension("dirwarp", sources=["python/dirwarp.c"], include_dirs=["lib/include"],
                  libraries=["stdc++"], py_limited_api=True)
    ],
    cmdclass={"build_ext": BuildWithLibrary},
    options={"bdist_wheel": {"py_limited_api": "cp310"}},
)
