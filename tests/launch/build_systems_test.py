#!/usr/bin/env python3
# SPDX-License-Identifier: ISC
"""The same bytes from two builds in two places, through dirwarp-map exec.

Usage: build_systems_test.py SYSTEM DIRWARP_MAP

SYSTEM is cmake, meson, make, make-clang (make with CC=clang), cargo, go
or pip.  A small project (for the C
and C++ ones a shared library, a program using it, an assembler file
with debug information, all built with LTO and -g; a crate; a C
extension) is written into two deep temporary directories of different
lengths and built in each by `dirwarp-map exec --cwd-as=/usr/src/demo
--scan=OUT -- BUILD`: the files it installs (the extension module of
the wheel, the crate's program) must be the same bytes, and the scan of
each with its own map must find nothing.  Status 77 (a skip) with the
reason when a tool the system needs is missing.
"""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import zipfile

SKIP = 77

LIB_H = """\
#ifndef DEMO_LIB_H
#define DEMO_LIB_H
#ifdef __cplusplus
extern "C" {
#endif
const char *demo_where(void);
int demo_answer(void);
#ifdef __cplusplus
}
#endif
#endif
"""

LIB_C = """\
#include "lib.h"
const char *demo_where(void) { return __FILE__; }
"""

# demo_answer in assembler, with the line information the assembler
# writes for a .S file under -g.
ANSWER_S = """\
#if defined(__x86_64__)
        .text
        .globl demo_answer
        .type demo_answer, @function
demo_answer:
        movl $42, %eax
        ret
#elif defined(__aarch64__)
        .text
        .globl demo_answer
        .type demo_answer, %function
demo_answer:
        mov w0, #42
        ret
#else
#error "no demo_answer for this machine"
#endif
        .section .note.GNU-stack,"",%progbits
"""

MAIN_CPP = """\
#include "lib.h"
#include <cstdio>
int main()
{
    std::printf("%s %s %d\\n", __FILE__, demo_where(), demo_answer());
    return demo_answer() == 42 ? 0 : 1;
}
"""

CMAKE_LISTS = """\
cmake_minimum_required(VERSION 3.16)
project(demo C CXX ASM)
set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)
# The build tree's RPATH, which install blanks out, is a string of the
# length of the build directory's name: the installed program's layout
# would differ with it.  No map reaches the linker's -rpath.
set(CMAKE_BUILD_WITH_INSTALL_RPATH ON)
add_library(demo SHARED lib.c answer.S)
add_executable(demo-run main.cpp)
target_link_libraries(demo-run PRIVATE demo)
install(TARGETS demo demo-run)
"""

MESON_BUILD = """\
project('demo', 'c', 'cpp', default_options: ['b_lto=true', 'debug=true'])
lib = shared_library('demo', 'lib.c', 'answer.S', install: true)
executable('demo-run', 'main.cpp', link_with: lib, install: true)
"""

MAKEFILE = """\
CFLAGS = -g -O2 -flto -fPIC
all: libdemo.so demo-run
libdemo.so: lib.o answer.o
\t$(CC) $(CFLAGS) -shared -o $@ lib.o answer.o
lib.o: lib.c lib.h
\t$(CC) $(CFLAGS) -c lib.c
answer.o: answer.S
\t$(CC) $(CFLAGS) -c answer.S
demo-run: main.cpp lib.h libdemo.so
\t$(CXX) $(CFLAGS) -o $@ main.cpp -L. -ldemo
install: all
\tmkdir -p $(DESTDIR)/usr/lib $(DESTDIR)/usr/bin
\tcp libdemo.so $(DESTDIR)/usr/lib/
\tcp demo-run $(DESTDIR)/usr/bin/
"""

CARGO_TOML = """\
[package]
name = "demo"
version = "0.1.0"
edition = "2018"

[dependencies]
"""

MAIN_RS = """\
fn main() {
    let answer: Option<u32> = std::env::args().nth(5).map(|_| 1);
    println!("{} {}", file!(), answer.unwrap_or(42));
    if answer.is_some() {
        panic!("at {}", line!());
    }
}
"""

GO_MOD = """\
module example.com/demo

go 1.19
"""

MAIN_GO = """\
package main

func main() {
	println("demo")
}
"""

SETUP_PY = """\
from setuptools import Extension, setup
setup(name="demo", version="0.1", ext_modules=[Extension("demo", ["demo.c"])])
"""

DEMO_C = """\
#include <Python.h>
static PyObject *where(PyObject *self, PyObject *args)
{
    return PyUnicode_FromString(__FILE__);
}
static PyMethodDef methods[] = {{"where", where, METH_NOARGS, ""}, {0}};
static struct PyModuleDef module = {PyModuleDef_HEAD_INIT, "demo", "", -1,
                                    methods};
PyMODINIT_FUNC PyInit_demo(void) { return PyModule_Create(&module); }
"""

# What the user has set when calling exec, by system.
USER_ENV = {}

C_PROJECT = {"lib.h": LIB_H, "lib.c": LIB_C, "answer.S": ANSWER_S,
             "main.cpp": MAIN_CPP}


def debian_first(name):
    """The Debian tool in /usr/bin where there is one, else PATH's."""
    path = "/usr/bin/" + name
    return path if os.access(path, os.X_OK) else shutil.which(name)


def python_with_wheel():
    """A python3 that can build a wheel without build isolation."""
    for python in ("/usr/bin/python3", shutil.which("python3")):
        if python and subprocess.run(
                [python, "-c", "import setuptools, wheel, pip, sysconfig; "
                 "import os; assert os.path.exists(os.path.join("
                 "sysconfig.get_paths()['include'], 'Python.h'))"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
            return python
    return None


def needs(*tools):
    for t in tools:
        if debian_first(t) is None:
            print(f"SKIP: {t} is not installed", file=sys.stderr)
            sys.exit(SKIP)


def c_tools():
    needs("cc", "c++", "gcc", "g++")


def setup(system):
    """(files of the project, the build command, what to compare) or a
    skip."""
    if system == "cmake":
        c_tools()
        needs("cmake")
        files = dict(C_PROJECT, **{"CMakeLists.txt": CMAKE_LISTS})
        build = ("cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "
                 "-DCMAKE_INSTALL_PREFIX=/usr >/dev/null && "
                 "cmake --build build >/dev/null && "
                 "DESTDIR=$PWD/out cmake --install build >/dev/null")
        return files, build, "out"
    if system == "meson":
        c_tools()
        needs("meson", "ninja")
        files = dict(C_PROJECT, **{"meson.build": MESON_BUILD})
        build = ("meson setup build --prefix=/usr >/dev/null && "
                 "meson compile -C build >/dev/null && "
                 "DESTDIR=$PWD/out meson install -C build >/dev/null")
        return files, build, "out"
    if system in ("make", "make-clang"):
        c_tools()
        needs("make")
        files = dict(C_PROJECT, Makefile=MAKEFILE)
        if system == "make-clang":
            # CC and CXX as the user set them, which exec puts the launcher
            # before.
            needs("clang", "clang++")
            USER_ENV.update(CC="clang", CXX="clang++")
        return files, "make install DESTDIR=$PWD/out >/dev/null", "out"
    if system == "cargo":
        needs("cargo")
        cargo = debian_first("cargo")
        rustc = os.path.join(os.path.dirname(cargo), "rustc")
        if not os.access(rustc, os.X_OK):
            print(f"SKIP: no rustc beside {cargo}", file=sys.stderr)
            sys.exit(SKIP)
        files = {"Cargo.toml": CARGO_TOML, "src/main.rs": MAIN_RS}
        build = (f"RUSTC={rustc} {cargo} build --offline --quiet && "
                 "mkdir -p out && cp target/debug/demo out/")
        return files, build, "out"
    if system == "go":
        needs("go")
        files = {"go.mod": GO_MOD, "main.go": MAIN_GO}
        # One build cache for both builds (main sets it): the second build
        # takes the first one's packages, which -trimpath leaves the same.
        USER_ENV.update(CGO_ENABLED="0", GOPROXY="off", GOFLAGS="-mod=mod")
        build = "go build -o out/demo ."
        return files, build, "out"
    if system == "pip":
        c_tools()
        python = python_with_wheel()
        if python is None:
            print("SKIP: no python3 with pip, setuptools, wheel and Python.h",
                  file=sys.stderr)
            sys.exit(SKIP)
        files = {"setup.py": SETUP_PY, "demo.c": DEMO_C}
        build = (f"{python} -m pip wheel --quiet --no-build-isolation "
                 "--no-deps --no-cache-dir -w dist . 2>&1 | grep -v "
                 "'^DEPRECATION\\|^  \\|^$' >&2; "
                 f"{python} -c \"import zipfile,sys; z=zipfile.ZipFile("
                 "sys.argv[1]); [z.extract(n,'out') for n in z.namelist() "
                 "if n.endswith('.so')]\" dist/*.whl")
        return files, build, "out"
    print(f"unknown build system {system}", file=sys.stderr)
    sys.exit(2)


def tree(root):
    """{name below root: bytes} of every file."""
    return {p.relative_to(root).as_posix(): p.read_bytes()
            for p in sorted(root.rglob("*")) if p.is_file()}


def build_in(where, files, command, dirwarp_map, output):
    """Builds the project in where through exec, scanning output."""
    for name, text in files.items():
        path = where / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    env = dict(os.environ)
    for v in ("BUILD_PATH_PREFIX_MAP", "CC", "CXX", "LDSHARED", "CFLAGS",
              "CXXFLAGS", "LDFLAGS", "RUSTFLAGS", "CARGO_ENCODED_RUSTFLAGS",
              "RUSTC_WRAPPER", "CMAKE_C_COMPILER_LAUNCHER",
              "CMAKE_CXX_COMPILER_LAUNCHER", "MAKEFLAGS"):
        env.pop(v, None)
    env.update(USER_ENV)
    env["PWD"] = str(where)
    env["CARGO_HOME"] = str(where.parent / "cargo-home")
    env["XDG_CACHE_HOME"] = str(where.parent / "cache")
    env["PIP_DISABLE_PIP_VERSION_CHECK"] = "1"
    done = subprocess.run(
        [dirwarp_map, "exec", "--cwd-as=/usr/src/demo", "--scan=" + output,
         "--", "sh", "-c", command],
        cwd=where, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode != 0 or done.stdout:
        print(f"build or scan in {where} failed with status "
              f"{done.returncode}:\n{done.stdout.decode(errors='replace')}"
              f"{done.stderr.decode(errors='replace')}", file=sys.stderr)
        sys.exit(1)
    return tree(where / output)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    system, dirwarp_map = sys.argv[1], sys.argv[2]
    files, command, output = setup(system)
    with tempfile.TemporaryDirectory(prefix="dirwarp-build-") as top:
        top = pathlib.Path(top)
        USER_ENV.update(GOCACHE=str(top / "go-cache"), GOPATH=str(top / "go-path"))
        first = top / "a" / "short" / "demo"
        second = top / "b" / "a-much" / "deeper" / "place" / "for-the" / "demo"
        one = build_in(first, files, command, dirwarp_map, output)
        two = build_in(second, files, command, dirwarp_map, output)
    if not one:
        print("the build installed no files", file=sys.stderr)
        return 1
    if one.keys() != two.keys():
        print(f"different files installed: {sorted(one)} and {sorted(two)}",
              file=sys.stderr)
        return 1
    differ = [n for n in one if one[n] != two[n]]
    if differ:
        print(f"files that differ between the two places: {differ}",
              file=sys.stderr)
        return 1
    print(f"{system}: {len(one)} files identical: {sorted(one)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
