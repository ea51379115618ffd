# SPDX-License-Identifier: ISC
"""The install component python (what python3-dirwarp is made of) holds the
module and its stub, and the installed module works without the build
tree's run path."""

import os
import pathlib
import subprocess
import sys

import pytest

BUILD = os.environ.get("DIRWARP_BUILD_DIR")
LIBRARY_DIR = os.environ.get("DIRWARP_LIBRARY_DIR")
pytestmark = pytest.mark.skipif(not BUILD, reason="DIRWARP_BUILD_DIR names the build tree")
MODULE_DIR = "usr/lib/python3/dist-packages"


@pytest.fixture(scope="module")
def root(tmp_path_factory):
    root = tmp_path_factory.mktemp("root")
    subprocess.run(
        ["cmake", "--install", BUILD, "--component", "python", "--prefix", "/usr"],
        env={**os.environ, "DESTDIR": str(root)},
        stdout=subprocess.DEVNULL,
        check=True,
    )
    return root


def test_component_holds_the_module_and_its_stub(root):
    files = sorted(str(p.relative_to(root)) for p in root.rglob("*") if not p.is_dir())
    module_files = [f for f in files if not f.startswith("usr/share/doc/python3-dirwarp/")]
    assert module_files == [f"{MODULE_DIR}/dirwarp.abi3.so", f"{MODULE_DIR}/dirwarp.pyi"]
    stub = pathlib.Path(__file__).resolve().parents[1] / "dirwarp.pyi"
    assert (root / MODULE_DIR / "dirwarp.pyi").read_bytes() == stub.read_bytes()
    # A module is loaded, never run: not executable, as Debian has them.
    for name in ("dirwarp.abi3.so", "dirwarp.pyi"):
        assert (root / MODULE_DIR / name).stat().st_mode & 0o777 == 0o644


def test_installed_module_links_the_shared_library_alone(root):
    module = root / MODULE_DIR / "dirwarp.abi3.so"
    dynamic = subprocess.run(["readelf", "-d", str(module)], stdout=subprocess.PIPE, check=True, text=True).stdout
    assert "RPATH" not in dynamic and "RUNPATH" not in dynamic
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
