# SPDX-License-Identifier: ISC
"""The install component python holds the module and its stub, and the
installed module works without the build tree's run path."""

import os
import pathlib
import subprocess
import sys

import pytest

BUILD = os.environ.get("DIRWARP_BUILD_DIR")
LIBRARY_DIR = os.environ.get("DIRWARP_LIBRARY_DIR")
pytestmark = pytest.mark.skipif(not BUILD, reason="DIRWARP_BUILD_DIR names the build tree")
# Below the prefix the build was configured with (by default /usr/local).
MODULE_DIR = os.environ.get("DIRWARP_PYTHON_DIR", "")


def prefix():
    cache = pathlib.Path(BUILD, "CMakeCache.txt").read_text()
    return next(line.split("=", 1)[1] for line in cache.splitlines() if line.startswith("CMAKE_INSTALL_PREFIX:"))


@pytest.fixture(scope="module")
def root(tmp_path_factory):
    destdir = tmp_path_factory.mktemp("root")
    subprocess.run(
        ["cmake", "--install", BUILD, "--component", "python"],
        env={**os.environ, "DESTDIR": str(destdir)},
        stdout=subprocess.DEVNULL,
        check=True,
    )
    return destdir / prefix().lstrip("/")


def test_component_holds_the_module_and_its_stub(root):
    files = sorted(str(p.relative_to(root)) for p in root.rglob("*") if not p.is_dir())
    stubs = ["dirwarp.pyi", "dirwarp-stubs/__init__.pyi"]
    assert files == sorted(f"{MODULE_DIR}/{name}" for name in ["dirwarp.abi3.so", *stubs])
    stub = pathlib.Path(__file__).resolve().parents[1] / "dirwarp.pyi"
    for name in stubs:
        assert (root / MODULE_DIR / name).read_bytes() == stub.read_bytes()
    # A module is loaded, never run: not executable, as Debian has them.
    for name in ("dirwarp.abi3.so", *stubs):
        assert (root / MODULE_DIR / name).stat().st_mode & 0o777 == 0o644


def test_installed_module_links_the_shared_library_alone(root):
    module = root / MODULE_DIR / "dirwarp.abi3.so"
    dynamic = subprocess.run(["readelf", "-d", str(module)], stdout=subprocess.PIPE, check=True, text=True).stdout
    # No run path into the build tree: none at all, or, for a library
    # directory the loader does not search by itself, one from the module.
    paths = [line.split("[", 1)[1].rstrip("]") for line in dynamic.splitlines() if "RPATH" in line or "RUNPATH" in line]
    assert all(p.startswith("$ORIGIN/") for p in paths), paths
    assert "[libdirwarp.so.0]" in dynamic
    assert "libpython" not in dynamic
    symbols = subprocess.run(
        ["nm", "-D", "--defined-only", str(module)], stdout=subprocess.PIPE, check=True, text=True
    ).stdout.split()
    assert [s for s in symbols if s.startswith("Py")] == ["PyInit_dirwarp"]
    assert not [s for s in symbols if s.startswith("dirwarp_")]


def test_installed_module_imports(root):
    env = {**os.environ, "PYTHONPATH": str(root / MODULE_DIR), "LD_LIBRARY_PATH": LIBRARY_DIR or ""}
    done = subprocess.run(
        [sys.executable, "-c", "import dirwarp; print(dirwarp.__file__, dirwarp.Map('/x=/a').paths('/a//b/'))"],
        env=env,
        stdout=subprocess.PIPE,
        check=True,
        text=True,
    )
    assert done.stdout == f"{root / MODULE_DIR / 'dirwarp.abi3.so'} /x/b\n"
